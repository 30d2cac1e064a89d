#!/usr/bin/env python3
"""The browser interface and the documentation page in headless Chromium,
driven over its DevTools protocol, against the service program: the page
loads without a console error, a file is protected and restored through it,
a text is protected, the administration cards work with the token and stay
hidden without it, hostile names and terms stay text, and the documentation
page renders every operation of the description. Screenshots of the main
screens in English and French are written to MVT_TEST_TMP/browser-screens.

    browser_test.py SERVICE_PROGRAM ENGINE_FOLDER WEB_FOLDER
Skips (exit 77) when Chromium is absent."""
import base64
import io
import zipfile
import json
import os
import shutil
import socket
import struct
import subprocess
import sys
import tempfile
import time
import urllib.request
import ssl

SKIP = 77


class DevTools:
    """A minimal WebSocket client (RFC 6455, text frames, client masking)
    speaking the DevTools protocol over one browser connection."""

    def __init__(self, url):
        rest = url[len("ws://"):]
        host_port, path = rest.split("/", 1)
        host, port = host_port.split(":")
        self.sock = socket.create_connection((host, int(port)), timeout=30)
        key = base64.b64encode(os.urandom(16)).decode()
        self.sock.sendall((f"GET /{path} HTTP/1.1\r\nHost: {host_port}\r\nUpgrade: websocket\r\n"
                           f"Connection: Upgrade\r\nSec-WebSocket-Key: {key}\r\nSec-WebSocket-Version: 13\r\n\r\n").encode())
        head = b""
        while b"\r\n\r\n" not in head:
            head += self.sock.recv(1)
        if b" 101 " not in head.split(b"\r\n")[0]:
            raise RuntimeError("no WebSocket: " + head.decode(errors="replace"))
        self.next_id = 0
        self.events = []

    def _send(self, text):
        data = text.encode()
        header = bytearray([0x81])
        if len(data) < 126:
            header.append(0x80 | len(data))
        elif len(data) < 65536:
            header.append(0x80 | 126)
            header += struct.pack(">H", len(data))
        else:
            header.append(0x80 | 127)
            header += struct.pack(">Q", len(data))
        mask = os.urandom(4)
        header += mask
        self.sock.sendall(bytes(header) + bytes(b ^ mask[i % 4] for i, b in enumerate(data)))

    def _exact(self, n):
        out = b""
        while len(out) < n:
            chunk = self.sock.recv(n - len(out))
            if not chunk:
                raise RuntimeError("the browser closed its connection")
            out += chunk
        return out

    def _receive(self):
        message = b""
        while True:
            first, second = self._exact(2)
            length = second & 0x7F
            if length == 126:
                length = struct.unpack(">H", self._exact(2))[0]
            elif length == 127:
                length = struct.unpack(">Q", self._exact(8))[0]
            payload = self._exact(length)
            opcode = first & 0x0F
            if opcode == 8:
                raise RuntimeError("the browser closed its connection")
            if opcode in (0, 1, 2):
                message += payload
                if first & 0x80:
                    return json.loads(message)

    def call(self, method, params=None, session=None):
        self.next_id += 1
        ask = {"id": self.next_id, "method": method, "params": params or {}}
        if session:
            ask["sessionId"] = session
        self._send(json.dumps(ask))
        while True:
            message = self._receive()
            if message.get("id") == self.next_id:
                if "error" in message:
                    raise RuntimeError(f"{method}: {message['error']}")
                return message.get("result", {})
            self.events.append(message)


class Page:
    def __init__(self, tools, url):
        self.tools = tools
        target = tools.call("Target.createTarget", {"url": "about:blank"})["targetId"]
        self.session = tools.call("Target.attachToTarget", {"targetId": target, "flatten": True})["sessionId"]
        for domain in ("Page", "Runtime", "Log", "DOM"):
            self.call(domain + ".enable")
        self.goto(url)

    def call(self, method, params=None):
        return self.tools.call(method, params, self.session)

    def goto(self, url):
        self.call("Page.navigate", {"url": url})
        self.wait("document.readyState === 'complete'")

    def run(self, expression):
        result = self.call("Runtime.evaluate", {"expression": expression, "awaitPromise": True,
                                                "returnByValue": True})
        if "exceptionDetails" in result:
            raise RuntimeError(f"{expression}: {result['exceptionDetails']}")
        return result["result"].get("value")

    def wait(self, expression, seconds=20):
        deadline = time.time() + seconds
        while time.time() < deadline:
            try:
                if self.run(expression):
                    return
            except RuntimeError:
                pass
            time.sleep(0.1)
        raise AssertionError("never true: " + expression)

    def errors(self):
        found = []
        for event in self.tools.events:
            if event.get("sessionId") != self.session:
                continue
            method, params = event.get("method"), event.get("params", {})
            if method == "Runtime.exceptionThrown":
                found.append(json.dumps(params.get("exceptionDetails", {}))[:300])
            elif method == "Runtime.consoleAPICalled" and params.get("type") == "error":
                found.append(json.dumps(params.get("args", []))[:300])
            elif method == "Log.entryAdded" and params.get("entry", {}).get("level") == "error":
                found.append(params["entry"].get("text", "")[:300])
        return found

    def screenshot(self, path):
        data = self.call("Page.captureScreenshot", {"format": "png", "captureBeyondViewport": True})["data"]
        with open(path, "wb") as out:
            out.write(base64.b64decode(data))

    def set_files(self, selector, paths):
        root = self.call("DOM.getDocument")["root"]["nodeId"]
        node = self.call("DOM.querySelector", {"nodeId": root, "selector": selector})["nodeId"]
        self.call("DOM.setFileInputFiles", {"nodeId": node, "files": paths})


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def check(condition, what):
    if not condition:
        raise AssertionError(what)


def main():
    program, engines, web = (os.path.abspath(a) for a in sys.argv[1:4])
    browser = shutil.which("chromium") or shutil.which("chromium-browser")
    if not browser:
        print("chromium is absent: skipped")
        return SKIP
    base = tempfile.mkdtemp(prefix="browser.", dir=os.environ.get("MVT_TEST_TMP"))
    screens = os.path.join(os.environ.get("MVT_TEST_TMP", tempfile.gettempdir()), "browser-screens")
    os.makedirs(screens, exist_ok=True)
    root = os.path.join(base, "root")
    install = os.path.join(root, "opt/morvantel")
    data = os.path.join(root, "var/lib/Morvantel")
    os.makedirs(install)
    os.makedirs(data)
    shutil.copy(program, os.path.join(install, "morvantel-service"))
    for name in os.listdir(engines):
        if name.startswith("libmorvantel-engine") and name.endswith(".so"):
            os.symlink(os.path.join(engines, name), os.path.join(install, name))
    os.symlink(web, os.path.join(install, "web"))
    port = free_port()
    with open(os.path.join(data, "settings.json"), "w") as out:
        json.dump({"port": port, "drive_letter": "", "check_updates": False}, out)
    service = subprocess.Popen([os.path.join(install, "morvantel-service"), "console"],
                               env=dict(os.environ, MORVANTEL_ROOT=root),
                               stdout=open(os.path.join(base, "console.txt"), "w"), stderr=subprocess.STDOUT)
    chrome = None
    try:
        context = ssl.create_default_context(cafile=None)
        deadline = time.time() + 20
        while True:
            authority = os.path.join(data, "certificates/morvantel-authority.crt")
            try:
                if os.path.exists(authority):
                    context = ssl.create_default_context(cafile=authority)
                    urllib.request.urlopen(f"https://localhost:{port}/v1/health", context=context, timeout=2)
                    break
            except OSError as failure:
                last = failure
            check(time.time() < deadline, "the service does not answer: " + str(locals().get("last")) + "\n" +
                  open(os.path.join(base, "console.txt")).read()[-2000:])
            time.sleep(0.1)
        token = open(os.path.join(data, "admin.token")).read().strip()
        profile = os.path.join(base, "profile")
        chrome = subprocess.Popen([browser, "--headless=new", "--no-sandbox", "--disable-gpu", "--no-first-run",
                                   "--ignore-certificate-errors", f"--user-data-dir={profile}",
                                   "--remote-debugging-port=0", "--window-size=1100,1400", "about:blank"],
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        port_file = os.path.join(profile, "DevToolsActivePort")
        deadline = time.time() + 30
        while not (os.path.exists(port_file) and len(open(port_file).read().split("\n")) >= 2):
            check(time.time() < deadline, "chromium gives no DevTools port")
            time.sleep(0.1)
        debug_port, path = open(port_file).read().split("\n")[:2]
        tools = DevTools(f"ws://127.0.0.1:{debug_port}{path}")
        site = f"https://localhost:{port}/"

        # Without the token: the page loads, the administration stays hidden.
        plain = Page(tools, site)
        plain.wait("document.querySelector('#status .pill') !== null")
        time.sleep(0.5)
        check(plain.run("document.getElementById('records-card').hidden"), "administration shown without the token")
        check(plain.run("document.querySelector('[data-text=protect_title]').textContent") == "Protect", "English texts")
        check(plain.errors() == [], f"console errors: {plain.errors()}")
        plain.screenshot(os.path.join(screens, "main-en.png"))

        # Languages: Swiss German then English gives German; Portuguese alone English.
        check(plain.run("(function(){var o=Object.getOwnPropertyDescriptor(Navigator.prototype,'languages');"
                        "Object.defineProperty(navigator,'languages',{value:['de-CH','en'],configurable:true});"
                        "var a=morvantelPage.pickLanguage();"
                        "Object.defineProperty(navigator,'languages',{value:['pt-BR'],configurable:true});"
                        "var b=morvantelPage.pickLanguage(); return a+','+b;})()") == "de,en", "language choice")
        check(plain.run("morvantelPage.setLanguage('fr'), morvantelPage.counted('values', 0)") == "0 valeur remplacée",
              "French singular at 0")
        check(plain.run("morvantelPage.errorText({status:410, body:{error:'x', code:'picture_forgotten', args:{date:'2026-03-05'}}})")
              .find("2026") >= 0, "a date in an error")
        check(plain.run("morvantelPage.errorText({status:422, body:{error:'plain English', code:'no_such_code'}})")
              == "plain English", "unknown code")
        check(plain.run("morvantelPage.setLanguage('en'), morvantelPage.errorText({status:413, body:{error:'x', code:'file_too_large', args:{mb:'151'}, sizes:{big:1048577}}})")
              == "The file is larger than the service takes (151 MB).", "file too large")

        # A folder's archive: stored entries with UTF-8 names, the folder entry
        # first, read back by Python's zipfile; lock and thumbnail files left out.
        archive = base64.b64decode(plain.run(
            "morvantelPage.zipStored([{path:'dossier/', file:null},"
            "{path:'dossier/r\u00e9sum\u00e9.txt', file:new File(['Claire Dubois'], 'x')},"
            "{path:'dossier/sub/', file:null}, {path:'dossier/sub/b.bin', file:new File([new Uint8Array([0,255,7])], 'y')}])"
            ".then(b => { var s = ''; new Uint8Array(b).forEach(c => s += String.fromCharCode(c)); return btoa(s); })"))
        with zipfile.ZipFile(io.BytesIO(archive)) as folder:
            check(folder.testzip() is None, "a damaged archive")
            infos = folder.infolist()
            check([i.filename for i in infos] == ["dossier/", "dossier/r\u00e9sum\u00e9.txt", "dossier/sub/", "dossier/sub/b.bin"],
                  "archive names: " + str([i.filename for i in infos]))
            check(all(i.compress_type == 0 and i.flag_bits & 0x800 and not i.extra for i in infos), "stored UTF-8 entries")
            check([i.external_attr for i in infos] == [0x10, 0, 0x10, 0], "folder attributes")
            check(folder.read("dossier/sub/b.bin") == bytes([0, 255, 7]), "archive content")
        check(plain.run("['Thumbs.db', 'desktop.INI', '~$report.docx', '.DS_Store', 'report.docx'].map(morvantelPage.skipped).join()")
              == "true,true,true,true,false", "names left out of folders")

        # A file protected and restored through the page, its name kept as text.
        original = ("Dear Claire Dubois,\nplease call +33 1 42 68 53 00 or write to claire.dubois@example.org.\n")
        letter = os.path.join(base, "<img src=x onerror=window.__pwned=1>letter.txt")
        with open(letter, "w") as out:
            out.write(original)
        plain.set_files("#protect-files", [letter])
        plain.wait("document.querySelector('#protect-results a') !== null")
        protected = plain.run("morvantelPage.downloads[document.querySelector('#protect-results a').href].text()")
        check("claire.dubois@example.org" not in protected, "the protected file holds the e-mail address")
        check(plain.run("document.querySelectorAll('#protect-results img').length") == 0, "markup of a name was built")
        check(not plain.run("window.__pwned === 1"), "a name ran as script")
        protected_path = os.path.join(base, "p-letter.txt")
        with open(protected_path, "w") as out:
            out.write(protected)
        plain.set_files("#restore-files", [protected_path])
        plain.wait("document.querySelector('#restore-results a') !== null")
        restored = plain.run("morvantelPage.downloads[document.querySelector('#restore-results a').href].text()")
        check(restored == original, f"restored through the page: {restored!r}")

        # A text protected through the page, with its marks.
        plain.run("document.getElementById('text-input').value = 'Write to claire.dubois@example.org today.'")
        plain.run("document.getElementById('text-protect').click()")
        plain.wait("document.getElementById('text-input').value.indexOf('claire.dubois') < 0")
        plain.wait("document.querySelectorAll('#text-marks mark').length > 0")
        plain.screenshot(os.path.join(screens, "files-and-text-en.png"))
        # Without tags: look-alike values that this page alone turns back.
        said = "Call Claire Dubois at +33 1 42 68 53 00 today."
        plain.run("document.getElementById('text-tags').click()")
        check(not plain.run("document.getElementById('text-untagged').hidden"), "no warning without tags")
        plain.run(f"document.getElementById('text-input').value = {json.dumps(said)}")
        plain.run("document.getElementById('text-protect').click()")
        plain.wait("document.getElementById('text-input').value.indexOf('42 68 53 00') < 0")
        check("[[" not in plain.run("document.getElementById('text-input').value"), "tags without the tags option")
        check(plain.run("morvantelPage.state.pairs.length") > 0, "no substitutes kept")
        plain.run("document.getElementById('text-restore').click()")
        plain.wait(f"document.getElementById('text-input').value === {json.dumps(said)}")
        check(plain.errors() == [], f"console errors: {plain.errors()}")

        # With the token: the administration cards, their lists and a hostile term.
        admin = Page(tools, site + "#admin=" + token)
        admin.wait("!document.getElementById('records-card').hidden")
        check(admin.run("location.hash") == "", "the token stays in the address")
        admin.wait("document.querySelectorAll('#records-rows tr').length === 1")
        admin.wait("document.getElementById('set-max').value === '150'")
        admin.run("document.getElementById('terms-add').click()")
        admin.run("document.querySelector('#terms-rows input[type=text]').value = '<script>window.__pwned=1</script>'")
        admin.run("document.getElementById('terms-save').click()")
        admin.wait("document.getElementById('terms-message').textContent.indexOf('1') >= 0")
        check(admin.run("document.querySelector('#terms-rows input[type=text]').value") ==
              "<script>window.__pwned=1</script>", "the term comes back as text")
        check(admin.run("document.querySelectorAll('#terms-rows script').length") == 0, "a term became markup")
        check(not admin.run("window.__pwned === 1"), "a term ran as script")
        admin.run("morvantelPage.setLanguage('fr')")
        admin.wait("document.querySelector('[data-text=records_title]').textContent === 'Originaux gardés'")
        admin.screenshot(os.path.join(screens, "administration-fr.png"))
        admin.run("morvantelPage.setLanguage('en')")
        admin.screenshot(os.path.join(screens, "administration-en.png"))
        check(admin.errors() == [], f"console errors: {admin.errors()}")

        # A wrong token: the records answer 401 and the cards stay hidden.
        # (each page has a session storage of its own)
        wrong = Page(tools, site + "#admin=wrongtoken")
        time.sleep(1)
        check(wrong.run("document.getElementById('records-card').hidden"), "administration shown with a wrong token")

        # The documentation page renders every operation of the description.
        docs = Page(tools, site + "docs/#admin=" + token)
        docs.wait("document.querySelectorAll('.opblock').length === 30", 30)
        docs.screenshot(os.path.join(screens, "docs.png"))
        check(docs.run("location.hash") == "", "the token stays in the documentation's address")
        check(docs.errors() == [], f"console errors on the documentation page: {docs.errors()}")
        print("browser: passed; screenshots in " + screens)
        return 0
    finally:
        if chrome:
            chrome.terminate()
            chrome.wait(10)
        service.terminate()
        service.wait(20)
        shutil.rmtree(base, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
