#!/usr/bin/env python3
"""Checks that web/openapi.json is an OpenAPI 3.0 document: its own rules
of structure (every operation answers with described statuses, names each
path parameter, has a unique operationId; every reference resolves; the
security schemes named exist), then the OpenAPI validator when installed.

    openapi_check.py OPENAPI_JSON"""
import json
import re
import sys

METHODS = {"get", "put", "post", "delete", "options", "head", "patch", "trace"}


def resolve(document, reference):
    node = document
    for part in reference[2:].split("/"):
        node = node[part]
    return node


def references(node):
    if isinstance(node, dict):
        for key, value in node.items():
            if key == "$ref":
                yield value
            else:
                yield from references(value)
    elif isinstance(node, list):
        for value in node:
            yield from references(value)


def main():
    document = json.load(open(sys.argv[1]))
    faults = []
    if not re.fullmatch(r"3\.0\.\d+", str(document.get("openapi", ""))):
        faults.append("openapi is not 3.0.x")
    for member in ("title", "version"):
        if not document.get("info", {}).get(member):
            faults.append("info." + member + " is missing")
    schemes = document.get("components", {}).get("securitySchemes", {})
    seen = set()
    for path, item in document.get("paths", {}).items():
        if not path.startswith("/"):
            faults.append(path + ": does not begin with /")
        names = set(re.findall(r"\{([^}]+)\}", path))
        for method, operation in item.items():
            where = method.upper() + " " + path
            if method not in METHODS:
                faults.append(where + ": not an HTTP method")
                continue
            identifier = operation.get("operationId")
            if not identifier or identifier in seen:
                faults.append(where + ": operationId missing or repeated")
            seen.add(identifier)
            responses = operation.get("responses", {})
            if not responses:
                faults.append(where + ": no responses")
            for status, response in responses.items():
                if not re.fullmatch(r"[1-5]\d\d", status) or not response.get("description"):
                    faults.append(where + " " + status + ": no status or description")
            declared = {p["name"] for p in operation.get("parameters", []) if p.get("in") == "path"}
            if declared != names:
                faults.append(where + ": path parameters " + str(sorted(declared)))
            for requirement in operation.get("security", []):
                for name in requirement:
                    if name not in schemes:
                        faults.append(where + ": no security scheme " + name)
    for reference in references(document):
        try:
            resolve(document, reference)
        except (KeyError, TypeError):
            faults.append("unresolved reference " + reference)
    try:
        from openapi_spec_validator import validate
    except ImportError:
        validate = None
    if validate:
        try:
            validate(document)
        except Exception as failure:  # the validator's own error types
            faults.append("validator: " + str(failure).split("\n")[0])
    for fault in faults:
        print(fault)
    print("openapi: " + ("passed" if not faults else "failed") + ("" if validate else " (no validator installed)"))
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
