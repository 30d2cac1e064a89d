// The browser interface of the service: files, folders and texts protected
// and restored, and with the administration token the kept originals, the
// key, the settings and the imposed terms and columns. Every outside text
// is set with textContent; no markup is ever built from a text.
(function () {
  "use strict";

  var TEXTS = window.MORVANTEL_TEXTS;
  var LANGUAGES = ["en", "fr", "de", "it", "es"];
  var TOKEN_KEY = "morvantel.admin";
  var MB = 1048576;
  var MOST_PAIRS = 100000;
  var PAGE = 50;
  var TERM_TYPES = ["ORG", "PERSON", "LOCATION", "ADDRESS", "ID", "EMAIL", "PHONE", "URL"];
  var COLUMN_TYPES = ["PERSON", "ORG", "LOCATION", "ADDRESS", "EMAIL", "PHONE", "ID", "DATE", "IBAN", "CARD", "NIR",
    "SIRET", "URL", "IP", "MAC", "PLATE", "GEO", "TITLE", "GENDER", "NATIONALITY"];
  var TAG_KINDS = "PERSON|ORG|LOCATION|ADDRESS|ID|EMAIL|PHONE|URL|DATE|IBAN|CARD|NIR|SIRET|IPV4|IPV6|MAC|PLATE|GEO|TITLE|GENDER|NATIONALITY";
  var SKIPPED_NAMES = ["desktop.ini", "thumbs.db", "ehthumbs.db", ".ds_store"];

  var state = {
    language: "en",
    token: "",
    records: [],
    total: 0,
    fingerprint: "",
    tagsDefault: true,
    terms: { list: [], types: TERM_TYPES.slice(), max: 100, maxLength: 200 },
    columns: { list: [], types: COLUMN_TYPES.slice(), max: 100, maxLength: 200 },
    pairs: [],
    pairKeys: {},
    marks: [],
    markWhat: "",
    adminStarted: false
  };

  function $(id) { return document.getElementById(id); }

  // --- Texts ------------------------------------------------------------
  function pickLanguage() {
    var list = (navigator.languages && navigator.languages.length) ? navigator.languages : [navigator.language || "en"];
    for (var i = 0; i < list.length; i++) {
      var code = String(list[i] || "").slice(0, 2).toLowerCase();
      if (LANGUAGES.indexOf(code) >= 0) return code;
    }
    return "en";
  }

  function fill(text, values) {
    return text.replace(/\{([A-Za-z_]+)\}/g, function (whole, name) {
      return values && Object.prototype.hasOwnProperty.call(values, name) ? String(values[name]) : whole;
    });
  }

  function t(key, values) {
    var table = TEXTS[state.language] || {};
    var text = table[key] !== undefined ? table[key] : (TEXTS.en[key] !== undefined ? TEXTS.en[key] : key);
    return fill(text, values || {});
  }

  function counted(key, n) {
    var one = n === 1 || (n === 0 && state.language === "fr");
    var table = TEXTS[state.language] || {};
    var useOne = one && (table[key + "_one"] !== undefined);
    return t(useOne ? key + "_one" : key, { n: formatNumber(n) });
  }

  function formatNumber(n) {
    try { return new Intl.NumberFormat(state.language).format(n); } catch (e) { return String(n); }
  }

  function applyTexts() {
    document.documentElement.lang = state.language;
    var marked = document.querySelectorAll("[data-text]");
    for (var i = 0; i < marked.length; i++) marked[i].textContent = t(marked[i].getAttribute("data-text"));
  }

  function setLanguage(language) {
    if (language === state.language) return;
    state.language = language;
    applyTexts();
    refreshStatus();
    drawMarks();
    if (state.adminStarted) {
      drawRecords();
      drawImposed("terms");
      drawImposed("columns");
    }
  }

  // --- Sizes and dates --------------------------------------------------
  function formatSize(bytes) {
    var inMb = bytes >= MB;
    var value = inMb ? bytes / MB : Math.max(bytes / 1024, 0.1);
    var unit = inMb ? "megabyte" : "kilobyte";
    try {
      return new Intl.NumberFormat(state.language, { style: "unit", unit: unit, maximumFractionDigits: 1 }).format(value);
    } catch (e) {
      return value.toFixed(1) + (inMb ? " MB" : " KB");
    }
  }

  function localDay(text) {
    var m = /^(\d{4})-(\d{2})-(\d{2})$/.exec(String(text || ""));
    if (!m) return null;
    var day = new Date(Number(m[1]), Number(m[2]) - 1, Number(m[3]), 12, 0, 0);
    try { return day.toLocaleDateString(state.language); } catch (e) { return text; }
  }

  function localTime(iso) {
    if (!iso) return "";
    var when = new Date(iso);
    if (isNaN(when.getTime())) return iso;
    try { return when.toLocaleString(state.language); } catch (e) { return iso; }
  }

  // --- Requests ---------------------------------------------------------
  // The answer of a request: ok, status, body (parsed JSON or null),
  // offline when the service did not answer, and the raw response.
  function request(path, options) {
    options = options || {};
    var headers = options.headers || {};
    if (options.admin && state.token) headers["X-Morvantel-Admin"] = state.token;
    var init = { method: options.method || "GET", headers: headers, cache: "no-store" };
    if (options.json !== undefined) {
      headers["Content-Type"] = "application/json";
      init.body = JSON.stringify(options.json);
    } else if (options.bytes !== undefined) {
      headers["Content-Type"] = "application/octet-stream";
      init.body = options.bytes;
    }
    return fetch(path, init).then(function (response) {
      if (options.blob) {
        return response.blob().then(function (blob) {
          if (response.ok) return { ok: true, status: response.status, blob: blob, body: null };
          return blob.text().then(function (text) {
            return { ok: false, status: response.status, body: parseJson(text) };
          });
        });
      }
      return response.text().then(function (text) {
        return { ok: response.ok, status: response.status, body: parseJson(text) };
      });
    }, function () {
      return { ok: false, status: 0, body: null, offline: true };
    });
  }

  function parseJson(text) {
    try { return JSON.parse(text); } catch (e) { return null; }
  }

  // The text of a failed answer.
  function errorText(answer) {
    if (answer.offline) return t("s_offline");
    var body = answer.body;
    if (body && typeof body === "object") {
      var code = typeof body.code === "string" ? body.code : "";
      if (code && TEXTS.en["err_" + code] !== undefined) {
        var values = { e: body.error };
        var args = body.args && typeof body.args === "object" ? body.args : {};
        Object.keys(args).forEach(function (name) {
          var value = String(args[name]);
          values[name] = name === "date" ? (localDay(value) || value) : value;
        });
        var sizes = body.sizes && typeof body.sizes === "object" ? body.sizes : {};
        Object.keys(sizes).forEach(function (name) {
          values[name] = String(Math.ceil(Number(sizes[name]) / MB));
        });
        return t("err_" + code, values);
      }
      if (typeof body.error === "string") return body.error;
    }
    return t("err_http", { status: answer.status });
  }

  // --- Status -----------------------------------------------------------
  function pill(text, kind) {
    var span = document.createElement("span");
    span.className = "pill" + (kind ? " " + kind : "");
    span.textContent = text;
    return span;
  }

  var lastInfo = null;
  function refreshStatus() {
    return request("v1/info").then(function (answer) {
      var row = $("status");
      row.textContent = "";
      if (!answer.ok || !answer.body) {
        row.appendChild(pill(t("s_offline"), "off"));
        return null;
      }
      var info = answer.body;
      lastInfo = info;
      row.appendChild(pill(t("s_version") + " " + (info.version || "?")));
      row.appendChild(pill(t("s_engine") + " " + ((info.engine && info.engine.variant) || "?")));
      var drive = info.drive || {};
      row.appendChild(drive.mounted ? pill(t("s_drive") + " " + drive.letter + ":", "good") : pill(t("s_drive_off"), "off"));
      var describer = info.tolvane || {};
      row.appendChild(describer.found ? pill(t("s_tolvane") + " " + (describer.model || ""), "good")
        : pill(t("s_tolvane_off"), "off"));
      row.appendChild(pill(t("s_records") + " " + formatNumber(Number(info.records) || 0)));
      if (info.history && info.history.limit) {
        row.appendChild(pill(t("s_history") + " " + formatSize(Number(info.history.bytes) || 0) + " / " +
          formatSize(Number(info.history.limit))));
      }
      state.fingerprint = info.key_fingerprint || "";
      $("key-fingerprint").textContent = state.fingerprint;
      $("foot-product").textContent = "Morvantel " + (info.edition || "") + " " + (info.version || "");
      $("foot-copyright").textContent = (info.copyright || "") + (info.author ? " · " + t("written_by") + " " + info.author : "");
      return info;
    });
  }

  function applyTagsDefault(tags) {
    state.tagsDefault = tags;
    $("protect-tags").checked = tags;
    $("text-tags").checked = tags;
    updateWarnings();
  }

  function updateWarnings() {
    $("no-restore").hidden = $("protect-keep").checked || $("protect-tags").checked;
    $("text-untagged").hidden = $("text-tags").checked;
  }

  // --- Downloads --------------------------------------------------------
  function base64ToBytes(text) {
    var raw = atob(text);
    var bytes = new Uint8Array(raw.length);
    for (var i = 0; i < raw.length; i++) bytes[i] = raw.charCodeAt(i);
    return bytes;
  }

  // The files of the download links by their address (the page's own
  // policy keeps it from fetching blob addresses back).
  var downloads = {};

  function downloadLink(bytes, name) {
    var link = document.createElement("a");
    var blob = new Blob([bytes], { type: "application/octet-stream" });
    link.href = URL.createObjectURL(blob);
    downloads[link.href] = blob;
    link.download = name;
    link.textContent = t("download");
    return link;
  }

  function saveBlob(blob, name) {
    var link = document.createElement("a");
    link.href = URL.createObjectURL(blob);
    link.download = name;
    document.body.appendChild(link);
    link.click();
    link.remove();
  }

  // --- Files and folders ------------------------------------------------
  function resultLine(list, name) {
    var item = document.createElement("li");
    var spin = document.createElement("span");
    spin.className = "spinner";
    var label = document.createElement("span");
    label.className = "name";
    label.textContent = name;
    var detail = document.createElement("span");
    detail.className = "detail";
    detail.textContent = t("working");
    item.appendChild(spin);
    item.appendChild(label);
    item.appendChild(detail);
    list.insertBefore(item, list.firstChild);
    return {
      fail: function (text) {
        spin.remove();
        detail.className = "error";
        detail.textContent = text;
      },
      done: function (newName, text, link) {
        spin.remove();
        label.textContent = newName;
        detail.textContent = text;
        item.appendChild(link);
      }
    };
  }

  function protectDetail(report) {
    report = report || {};
    var parts = [counted("values", Number(report.total) || 0)];
    if (report.tags === false) parts.push(t("protected_untagged"));
    var dropped = report.dropped;
    var droppedCount = Array.isArray(dropped) ? dropped.length : (dropped && typeof dropped === "object" ? Object.keys(dropped).length : 0);
    if (droppedCount > 0) parts.push(counted("dropped", droppedCount));
    if (report.restorable === false) parts.push(t("not_restorable"));
    return parts.join(", ");
  }

  function restoreDetail(answer) {
    if (answer.restored === "original") return t("restored_original");
    if (answer.restored === "picture") return t("restored_picture");
    var report = answer.report || {};
    var parts = [counted("restored_tags", (Number(report.tags_restored) || 0) + (Number(report.substitutes_restored) || 0))];
    var forgotten = report.original_forgotten && localDay(report.original_forgotten.date);
    if (forgotten) parts.push(t("restored_forgotten", { date: forgotten }));
    if (Number(report.pictures_removed) > 0) parts.push(counted("pictures_removed", Number(report.pictures_removed)));
    return parts.join(", ");
  }

  // Sends one file (bytes given or read from a File) to the card's route.
  function sendFile(card, name, bytesPromise) {
    var list = $(card + "-results");
    var line = resultLine(list, name);
    bytesPromise.then(function (bytes) {
      var path;
      if (card === "protect") {
        path = "v1/anonymize?format=json&source=web&record=" + ($("protect-keep").checked ? "true" : "false") +
          "&tags=" + ($("protect-tags").checked ? "true" : "false");
      } else {
        path = "v1/restore?format=json";
      }
      path += "&name=" + encodeURIComponent(name);
      return request(path, { method: "POST", bytes: bytes }).then(function (answer) {
        if (!answer.ok || !answer.body || typeof answer.body.data !== "string") {
          line.fail(errorText(answer));
          return;
        }
        var body = answer.body;
        var detail = card === "protect" ? protectDetail(body.report) : restoreDetail(body);
        line.done(body.name, detail, downloadLink(base64ToBytes(body.data), body.name));
        if (card === "protect") refreshStatus();
      });
    }, function (failure) {
      line.fail(failure && failure.tooBig ? t("folder_too_big") : t("read_failed"));
    });
  }

  function readFile(file) {
    return new Promise(function (resolve, reject) {
      var reader = new FileReader();
      reader.onload = function () { resolve(reader.result); };
      reader.onerror = function () { reject({}); };
      reader.readAsArrayBuffer(file);
    });
  }

  function skipped(name) {
    var lower = name.toLowerCase();
    return SKIPPED_NAMES.indexOf(lower) >= 0 || lower.indexOf("~$") === 0;
  }

  // A dropped folder walked depth first: [{path, file}] with folders ending "/".
  function walkEntry(entry, prefix, out) {
    if (skipped(entry.name)) return Promise.resolve();
    if (entry.isFile) {
      return new Promise(function (resolve, reject) {
        entry.file(function (file) { out.push({ path: prefix + entry.name, file: file }); resolve(); }, reject);
      });
    }
    var path = prefix + entry.name + "/";
    out.push({ path: path, file: null });
    var reader = entry.createReader();
    return new Promise(function (resolve, reject) {
      var children = [];
      (function more() {
        reader.readEntries(function (batch) {
          if (!batch.length) {
            children.reduce(function (chain, child) {
              return chain.then(function () { return walkEntry(child, path, out); });
            }, Promise.resolve()).then(resolve, reject);
            return;
          }
          children = children.concat(Array.prototype.slice.call(batch));
          more();
        }, reject);
      })();
    });
  }

  function sendFolder(card, folderName, entriesPromise) {
    sendFile(card, folderName + ".zip", entriesPromise.then(function (entries) {
      return zipStored(entries);
    }));
  }

  function handleDrop(card, event) {
    event.preventDefault();
    $(card + "-drop").classList.remove("over");
    var items = event.dataTransfer.items;
    var handled = false;
    if (items && items.length && items[0].webkitGetAsEntry) {
      for (var i = 0; i < items.length; i++) {
        var entry = items[i].webkitGetAsEntry();
        if (!entry) continue;
        handled = true;
        if (entry.isDirectory) {
          var out = [];
          sendFolder(card, entry.name, walkEntry(entry, "", out).then(function (list) {
            return function () { return list; };
          }(out)));
        } else {
          (function (fileEntry) {
            fileEntry.file(function (file) { sendFile(card, file.name, readFile(file)); });
          })(entry);
        }
      }
    }
    if (!handled) {
      var files = event.dataTransfer.files;
      for (var j = 0; j < files.length; j++) sendFile(card, files[j].name, readFile(files[j]));
    }
  }

  function chosenFolder(card, input) {
    var files = Array.prototype.slice.call(input.files || []);
    if (!files.length) return;
    var first = files[0].webkitRelativePath || files[0].name;
    var folderName = first.split("/")[0];
    var entries = files.filter(function (file) {
      var path = file.webkitRelativePath || file.name;
      return !path.split("/").some(skipped);
    }).map(function (file) {
      var path = file.webkitRelativePath || file.name;
      return { path: path.split("/").slice(1).join("/"), file: file };
    });
    sendFolder(card, folderName, Promise.resolve(entries));
    input.value = "";
  }

  // --- ZIP of a folder: stored entries, UTF-8 names, no extra fields ----
  var CRC_TABLE = (function () {
    var table = new Uint32Array(256);
    for (var n = 0; n < 256; n++) {
      var c = n;
      for (var k = 0; k < 8; k++) c = c & 1 ? 0xEDB88320 ^ (c >>> 1) : c >>> 1;
      table[n] = c >>> 0;
    }
    return table;
  })();

  function crc32(bytes) {
    var c = 0xFFFFFFFF;
    for (var i = 0; i < bytes.length; i++) c = CRC_TABLE[(c ^ bytes[i]) & 0xFF] ^ (c >>> 8);
    return (c ^ 0xFFFFFFFF) >>> 0;
  }

  function dosTime(when) {
    var time = (when.getHours() << 11) | (when.getMinutes() << 5) | (when.getSeconds() >> 1);
    var date = ((Math.max(when.getFullYear(), 1980) - 1980) << 9) | ((when.getMonth() + 1) << 5) | when.getDate();
    return { time: time, date: date };
  }

  function zipStored(entries) {
    if (entries.length > 65535) return Promise.reject({ tooBig: true });
    var total = 0;
    for (var i = 0; i < entries.length; i++) {
      total += (entries[i].file ? entries[i].file.size : 0) + 76 + 6 * entries[i].path.length;
      if (total > 4293918720) return Promise.reject({ tooBig: true });
    }
    return entries.reduce(function (chain, entry) {
      return chain.then(function (list) {
        if (!entry.file) { list.push({ path: entry.path, bytes: new Uint8Array(0) }); return list; }
        return readFile(entry.file).then(function (buffer) {
          list.push({ path: entry.path, bytes: new Uint8Array(buffer) });
          return list;
        });
      });
    }, Promise.resolve([])).then(function (list) {
      var encoder = new TextEncoder();
      var stamp = dosTime(new Date());
      var parts = [], central = [], offset = 0;
      list.forEach(function (item) {
        var name = encoder.encode(item.path);
        var folder = item.path.slice(-1) === "/";
        var crc = crc32(item.bytes);
        var local = new DataView(new ArrayBuffer(30));
        local.setUint32(0, 0x04034b50, true); local.setUint16(4, 20, true); local.setUint16(6, 0x0800, true);
        local.setUint16(8, 0, true); local.setUint16(10, stamp.time, true); local.setUint16(12, stamp.date, true);
        local.setUint32(14, crc, true); local.setUint32(18, item.bytes.length, true); local.setUint32(22, item.bytes.length, true);
        local.setUint16(26, name.length, true); local.setUint16(28, 0, true);
        var head = new DataView(new ArrayBuffer(46));
        head.setUint32(0, 0x02014b50, true); head.setUint16(4, 20, true); head.setUint16(6, 20, true);
        head.setUint16(8, 0x0800, true); head.setUint16(10, 0, true); head.setUint16(12, stamp.time, true);
        head.setUint16(14, stamp.date, true); head.setUint32(16, crc, true); head.setUint32(20, item.bytes.length, true);
        head.setUint32(24, item.bytes.length, true); head.setUint16(28, name.length, true);
        head.setUint16(30, 0, true); head.setUint16(32, 0, true); head.setUint16(34, 0, true); head.setUint16(36, 0, true);
        head.setUint32(38, folder ? 0x10 : 0, true); head.setUint32(42, offset, true);
        parts.push(local.buffer, name, item.bytes);
        central.push(head.buffer, name);
        offset += 30 + name.length + item.bytes.length;
      });
      var centralSize = central.reduce(function (sum, part) { return sum + part.byteLength; }, 0);
      var end = new DataView(new ArrayBuffer(22));
      end.setUint32(0, 0x06054b50, true); end.setUint16(8, list.length, true); end.setUint16(10, list.length, true);
      end.setUint32(12, centralSize, true); end.setUint32(16, offset, true); end.setUint16(20, 0, true);
      return new Blob(parts.concat(central, [end.buffer])).arrayBuffer();
    });
  }

  // --- Text card ----------------------------------------------------------
  var KIND_CLASS = {
    ORG: "org", LOCATION: "place", ADDRESS: "place", GEO: "place", PLATE: "place",
    EMAIL: "contact", PHONE: "contact", URL: "contact", IPV4: "contact", IPV6: "contact", MAC: "contact",
    ID: "id", IBAN: "id", CARD: "id", NIR: "id", SIRET: "id", DATE: "date"
  };

  function markClass(kind) { return "mark-" + (KIND_CLASS[kind] || "person"); }

  // Positions of the text as the area holds it, from UTF-8 byte offsets
  // of the engine's text (the area's text with LF line ends).
  function byteToIndex(text) {
    var map = {};
    var bytes = 0;
    for (var i = 0; i < text.length; i++) {
      map[bytes] = i;
      var code = text.codePointAt(i);
      bytes += code < 0x80 ? 1 : code < 0x800 ? 2 : code < 0x10000 ? 3 : 4;
      if (code >= 0x10000) i++;
    }
    map[bytes] = text.length;
    return map;
  }

  function spansToMarks(text, spans, underline) {
    var map = byteToIndex(text);
    var marks = [];
    (spans || []).forEach(function (span) {
      var start = map[span.begin], end = map[span.end];
      if (start === undefined || end === undefined || end <= start) return;
      marks.push({ start: start, end: end, kind: span.type || span.kind || "PERSON", underline: underline });
    });
    return marks;
  }

  function tagMarks(text) {
    var expression = new RegExp("\\[\\[(" + TAG_KINDS + "):[^\\[\\]]{1,4096}?#[0-9A-Z]{3}\\]\\]", "g");
    var marks = [], found;
    while ((found = expression.exec(text)) !== null)
      marks.push({ start: found.index, end: found.index + found[0].length, kind: found[1], underline: false });
    return marks;
  }

  function drawMarks() {
    var layer = $("text-marks");
    var text = $("text-input").value;
    layer.textContent = "";
    var marks = state.marks.slice().sort(function (a, b) { return a.start - b.start; });
    var at = 0;
    marks.forEach(function (mark) {
      if (mark.start < at) return;
      layer.appendChild(document.createTextNode(text.slice(at, mark.start)));
      var element = document.createElement("mark");
      element.className = markClass(mark.kind) + (mark.underline ? " underline" : "");
      element.textContent = text.slice(mark.start, mark.end);
      layer.appendChild(element);
      at = mark.end;
    });
    layer.appendChild(document.createTextNode(text.slice(at) + "\n"));
    $("text-legend").hidden = state.marks.length === 0;
    $("legend-what").textContent = state.markWhat ? t(state.markWhat) : "";
    layer.scrollTop = $("text-input").scrollTop;
  }

  function keepPairs(list) {
    (list || []).forEach(function (pair) {
      if (!pair || typeof pair.substitute !== "string" || typeof pair.tag !== "string") return;
      var key = pair.substitute + "\u0000" + pair.tag;
      if (state.pairKeys[key] || state.pairs.length >= MOST_PAIRS) return;
      state.pairKeys[key] = true;
      state.pairs.push({ substitute: pair.substitute, tag: pair.tag });
    });
  }

  function textOperation(which) {
    var area = $("text-input");
    var text = area.value;
    var output = $("text-output");
    var body = { text: text };
    if (which === "anonymize") body.tags = $("text-tags").checked;
    if (which === "restore" && state.pairs.length) body.substitutions = state.pairs;
    request("v1/text/" + which, { method: "POST", json: body }).then(function (answer) {
      if (!answer.ok || !answer.body) {
        output.hidden = false;
        output.textContent = errorText(answer);
        return;
      }
      var result = answer.body;
      if (which === "detect") {
        var spans = result.spans || [];
        output.hidden = false;
        output.textContent = spans.length ? spans.map(function (span) {
          return (span.type || "") + "  " + (span.text || "") + "  (" + Math.round((Number(span.confidence) || 0) * 100) + " %)";
        }).join("\n") : t("none_found");
        return;
      }
      output.hidden = true;
      var newText = String(result.text || "").replace(/\r\n?/g, "\n");
      area.value = newText;
      keepPairs(result.substitutions);
      if (which === "restore" && result.restored) {
        state.marks = spansToMarks(newText, result.restored, true);
        state.markWhat = "legend_restored";
      } else if (which === "anonymize" && result.substitutions && result.tags) {
        state.marks = spansToMarks(newText, result.tags, false);
        state.markWhat = "legend_protected";
      } else {
        state.marks = tagMarks(newText);
        state.markWhat = state.marks.length ? "legend_protected" : "";
      }
      drawMarks();
    });
  }

  // --- Dialogs --------------------------------------------------------------
  // Shows a dialog; resolves with the index of the button chosen, or the
  // cancel button's index when it is dismissed.
  function dialog(title, text, buttons, cancelIndex) {
    var box = $("dialog");
    if (!box.showModal) {
      if (buttons.length > 1) return Promise.resolve(window.confirm(text) ? buttons.length - 1 : cancelIndex);
      window.alert(text);
      return Promise.resolve(0);
    }
    var before = document.activeElement;
    $("dialog-title").textContent = title;
    $("dialog-text").textContent = text;
    var row = $("dialog-buttons");
    row.textContent = "";
    return new Promise(function (resolve) {
      var settled = false;
      function close(index) {
        if (settled) return;
        settled = true;
        box.close();
        if (before && before.focus) before.focus();
        resolve(index);
      }
      buttons.forEach(function (button, index) {
        var element = document.createElement("button");
        element.type = "button";
        element.textContent = button.text;
        if (button.className) element.className = button.className;
        element.addEventListener("click", function () { close(index); });
        row.appendChild(element);
      });
      box.oncancel = function (event) { event.preventDefault(); close(cancelIndex); };
      box.onclick = function (event) { if (event.target === box) close(cancelIndex); };
      box.showModal();
      row.children[cancelIndex >= 0 ? cancelIndex : 0].focus();
    });
  }

  function errorDialog(text) {
    return dialog(t("dialog_error"), text, [{ text: t("btn_close") }], 0);
  }

  // --- Administration -------------------------------------------------------
  function startAdministration() {
    return loadRecords(0).then(function (ok) {
      if (!ok) return;
      state.adminStarted = true;
      var cards = document.querySelectorAll(".admin");
      for (var i = 0; i < cards.length; i++) cards[i].hidden = false;
      loadSettings();
      loadImposed("terms");
      loadImposed("columns");
    });
  }

  function loadRecords(offset) {
    return request("v1/records?limit=" + PAGE + "&offset=" + offset, { admin: true }).then(function (answer) {
      if (!answer.ok || !answer.body) return false;
      state.records = offset === 0 ? answer.body.records : state.records.concat(answer.body.records);
      state.total = Number(answer.body.total) || 0;
      drawRecords();
      return true;
    });
  }

  function drawRecords() {
    var rows = $("records-rows");
    rows.textContent = "";
    state.records.forEach(function (record) {
      var row = document.createElement("tr");
      var name = document.createElement("td");
      name.textContent = record.original_name;
      var when = document.createElement("td");
      when.textContent = localTime(record.created);
      var source = document.createElement("td");
      source.textContent = t("source_" + record.source);
      var notes = [];
      if (record.tags === false) notes.push(t("records_untagged"));
      if (record.forgotten) notes.push(t("records_removed", { d: localDay(String(record.forgotten).slice(0, 10)) || record.forgotten }));
      else if (record.removed) notes.push(t("records_removed_always"));
      if (notes.length) {
        var note = document.createElement("div");
        note.className = "note";
        note.textContent = notes.join(", ");
        source.appendChild(note);
      }
      var size = document.createElement("td");
      size.textContent = formatSize(Number(record.original_size) || 0);
      var actions = document.createElement("td");
      var original = document.createElement("button");
      original.type = "button";
      original.textContent = t("btn_original");
      original.addEventListener("click", function () { downloadOriginal(record); });
      var forget = document.createElement("button");
      forget.type = "button";
      forget.className = "danger";
      forget.textContent = t("btn_forget");
      forget.addEventListener("click", function () { forgetRecord(record); });
      actions.appendChild(original);
      actions.appendChild(document.createTextNode(" "));
      actions.appendChild(forget);
      [name, when, source, size, actions].forEach(function (cell) { row.appendChild(cell); });
      rows.appendChild(row);
    });
    $("records-none").hidden = state.total !== 0;
    $("records-more").hidden = state.records.length >= state.total;
  }

  function downloadOriginal(record) {
    request("v1/records/" + record.id + "/original", { admin: true, blob: true }).then(function (answer) {
      if (!answer.ok) { errorDialog(errorText(answer)); return; }
      saveBlob(answer.blob, record.original_name);
    });
  }

  function forgetRecord(record) {
    var text = t(record.tags === false ? "confirm_forget_untagged" : "confirm_forget", { f: record.original_name });
    dialog(t("forget_title"), text, [{ text: t("btn_cancel") }, { text: t("btn_forget"), className: "danger" }], 0)
      .then(function (choice) {
        if (choice !== 1) return;
        request("v1/records/" + record.id, { method: "DELETE", admin: true }).then(function (answer) {
          if (!answer.ok) errorDialog(errorText(answer));
          loadRecords(0);
          refreshStatus();
        });
      });
  }

  function cardMessage(id, text, failed) {
    var element = $(id);
    element.textContent = text;
    element.className = "message" + (failed ? " error" : "");
  }

  function exportKey() {
    var first = $("key-pass").value, second = $("key-pass-again").value;
    if (first !== second) { cardMessage("key-message", t("passphrase_mismatch"), true); return; }
    request("v1/key/export", { method: "POST", admin: true, json: { passphrase: first } }).then(function (answer) {
      if (!answer.ok || !answer.body) { cardMessage("key-message", errorText(answer), true); return; }
      saveBlob(new Blob([answer.body.key], { type: "application/json" }),
        "morvantel-key-" + (state.fingerprint || "export") + ".json");
      $("key-pass").value = "";
      $("key-pass-again").value = "";
      cardMessage("key-message", t("key_exported"), false);
    });
  }

  function importKey(file) {
    file.text().then(function (text) {
      return request("v1/key/import", { method: "POST", admin: true, json: { key: text, passphrase: $("key-pass").value } });
    }).then(function (answer) {
      if (!answer.ok) { cardMessage("key-message", errorText(answer), true); return; }
      cardMessage("key-message", t("key_imported"), false);
    });
  }

  var SETTING_FIELDS = { language: "set_language", drive_letter: "set_drive", date_order: "set_dates",
    max_file_mb: "set_max", removed_days: "set_removed", history_mb: "set_history", tolvane: "set_tolvane",
    check_updates: "set_updates", tags: "set_tags" };

  function loadSettings() {
    return request("v1/settings", { admin: true }).then(function (answer) {
      if (!answer.ok || !answer.body) return;
      var s = answer.body;
      $("set-language").value = s.language || "auto";
      $("set-drive").value = s.drive_letter || "";
      $("set-dates").value = s.date_order === "mdy" ? "mdy" : "dmy";
      $("set-max").value = s.max_file_mb;
      $("set-removed").value = s.removed_days;
      $("set-history").value = s.history_mb;
      $("set-tolvane").checked = s.tolvane !== "off";
      $("set-updates").checked = s.check_updates !== false;
      $("set-tags").checked = s.tags !== false;
    });
  }

  function wholeOrNull(text) {
    return /^\s*\d+\s*$/.test(text) ? Number(text) : null;
  }

  function saveSettings() {
    var body = {
      language: $("set-language").value,
      drive_letter: $("set-drive").value.trim().toUpperCase(),
      date_order: $("set-dates").value,
      max_file_mb: wholeOrNull($("set-max").value),
      removed_days: wholeOrNull($("set-removed").value),
      history_mb: wholeOrNull($("set-history").value),
      tolvane: $("set-tolvane").checked ? "auto" : "off",
      check_updates: $("set-updates").checked,
      tags: $("set-tags").checked
    };
    request("v1/settings", { method: "PUT", admin: true, json: body }).then(function (answer) {
      if (!answer.ok || !answer.body) {
        var b = answer.body || {};
        var field = b.args && b.args.field;
        if (b.code === "settings_value" && SETTING_FIELDS[field]) {
          var text = t("err_settings_value", { field: t(SETTING_FIELDS[field]) });
          if (b.args.min !== undefined) text += " " + t("range", { min: b.args.min, max: b.args.max });
          cardMessage("settings-message", text, true);
        } else {
          cardMessage("settings-message", errorText(answer), true);
        }
        return;
      }
      cardMessage("settings-message", t(answer.body.restart ? "saved_restart" : "saved"), false);
      loadSettings();
      refreshStatus();
      if (answer.body.tags !== state.tagsDefault) applyTagsDefault(answer.body.tags !== false);
    });
  }

  function loadImposed(kind) {
    return request("v1/" + kind, { admin: true }).then(function (answer) {
      if (!answer.ok || !answer.body) return;
      var list = state[kind];
      list.list = answer.body[kind] || [];
      if (Array.isArray(answer.body.types)) list.types = answer.body.types;
      if (answer.body.max) list.max = answer.body.max;
      if (answer.body.max_length) list.maxLength = answer.body.max_length;
      drawImposed(kind);
    });
  }

  function readImposedRows(kind) {
    var rows = $(kind + "-rows").children;
    var out = [];
    for (var i = 0; i < rows.length; i++) {
      var field = rows[i].querySelector("input[type=text]");
      var item = kind === "terms" ? { term: field.value } : { column: field.value };
      item.type = rows[i].querySelector("select").value;
      if (kind === "terms") item.case_sensitive = rows[i].querySelector("input[type=checkbox]").checked;
      out.push(item);
    }
    return out;
  }

  function drawImposed(kind, focusLast) {
    var list = state[kind];
    var rows = $(kind + "-rows");
    rows.textContent = "";
    list.list.forEach(function (item, index) {
      var row = document.createElement("tr");
      var textCell = document.createElement("td");
      var field = document.createElement("input");
      field.type = "text";
      field.maxLength = list.maxLength;
      field.value = kind === "terms" ? item.term : item.column;
      textCell.appendChild(field);
      row.appendChild(textCell);
      if (kind === "terms") {
        var caseCell = document.createElement("td");
        var label = document.createElement("label");
        label.className = "switch";
        var box = document.createElement("input");
        box.type = "checkbox";
        box.checked = !!item.case_sensitive;
        label.appendChild(box);
        caseCell.appendChild(label);
        row.appendChild(caseCell);
      }
      var typeCell = document.createElement("td");
      var select = document.createElement("select");
      list.types.forEach(function (type) {
        var option = document.createElement("option");
        option.value = type;
        option.textContent = t("tag_" + type);
        select.appendChild(option);
      });
      select.value = item.type || list.types[0];
      typeCell.appendChild(select);
      row.appendChild(typeCell);
      var removeCell = document.createElement("td");
      var remove = document.createElement("button");
      remove.type = "button";
      remove.textContent = t("btn_remove");
      remove.addEventListener("click", function () {
        list.list = readImposedRows(kind);
        list.list.splice(index, 1);
        drawImposed(kind);
      });
      removeCell.appendChild(remove);
      row.appendChild(removeCell);
      rows.appendChild(row);
    });
    $(kind + "-none").hidden = list.list.length > 0;
    $(kind + "-count").textContent = t(kind + "_count", { n: list.list.length, max: list.max });
    $(kind + "-add").disabled = list.list.length >= list.max;
    if (focusLast && rows.lastChild) rows.lastChild.querySelector("input[type=text]").focus();
  }

  function addImposed(kind) {
    var list = state[kind];
    list.list = readImposedRows(kind);
    if (list.list.length >= list.max) return;
    list.list.push(kind === "terms" ? { term: "", type: list.types[0], case_sensitive: false } : { column: "", type: list.types[0] });
    drawImposed(kind, true);
  }

  function saveImposed(kind) {
    var list = state[kind];
    var rows = readImposedRows(kind);
    var sentRows = [];
    var sent = [];
    rows.forEach(function (item, index) {
      var text = (kind === "terms" ? item.term : item.column).trim();
      if (!text) return;
      if (kind === "terms") item.term = text; else item.column = text;
      sent.push(item);
      sentRows.push(index);
    });
    var body = {};
    body[kind] = sent;
    request("v1/" + kind, { method: "PUT", admin: true, json: body }).then(function (answer) {
      var tableRows = $(kind + "-rows").children;
      for (var i = 0; i < tableRows.length; i++) tableRows[i].classList.remove("refused");
      if (!answer.ok || !answer.body) {
        var b = answer.body || {};
        var index = b.args && b.args.index !== undefined ? Number(b.args.index) : -1;
        if (index >= 0 && index < sentRows.length && tableRows[sentRows[index]])
          tableRows[sentRows[index]].classList.add("refused");
        var codes = [kind + "_invalid", kind + "_too_many", kind + "_type", kind + "_duplicate"];
        var text = codes.indexOf(b.code) >= 0
          ? t("err_" + b.code, { n: index + 1, max: list.max, length: list.maxLength })
          : errorText(answer);
        cardMessage(kind + "-message", text, true);
        return;
      }
      list.list = answer.body[kind] || [];
      drawImposed(kind);
      cardMessage(kind + "-message", t(kind + "_saved", { n: list.list.length }), false);
    });
  }

  // --- Start ----------------------------------------------------------------
  function readToken() {
    var fragment = window.location.hash.replace(/^#/, "");
    var match = /(?:^|&)admin=([A-Za-z0-9_-]+)/.exec(fragment);
    if (match) {
      try { window.sessionStorage.setItem(TOKEN_KEY, match[1]); } catch (e) { /* this load only */ }
      window.history.replaceState(null, "", window.location.pathname + window.location.search);
      return match[1];
    }
    try { return window.sessionStorage.getItem(TOKEN_KEY) || ""; } catch (e) { return ""; }
  }

  function wireCard(card) {
    var drop = $(card + "-drop");
    var files = $(card + "-files");
    drop.addEventListener("click", function () { files.click(); });
    drop.addEventListener("keydown", function (event) {
      if (event.key === "Enter" || event.key === " ") { event.preventDefault(); files.click(); }
    });
    drop.addEventListener("dragover", function (event) { event.preventDefault(); drop.classList.add("over"); });
    drop.addEventListener("dragleave", function () { drop.classList.remove("over"); });
    drop.addEventListener("drop", function (event) { handleDrop(card, event); });
    files.addEventListener("change", function () {
      Array.prototype.forEach.call(files.files, function (file) { sendFile(card, file.name, readFile(file)); });
      files.value = "";
    });
    $(card + "-folder-button").addEventListener("click", function () { $(card + "-folder").click(); });
    $(card + "-folder").addEventListener("change", function () { chosenFolder(card, $(card + "-folder")); });
  }

  function start() {
    state.language = pickLanguage();
    applyTexts();
    state.token = readToken();
    wireCard("protect");
    wireCard("restore");
    $("protect-keep").addEventListener("change", updateWarnings);
    $("protect-tags").addEventListener("change", updateWarnings);
    $("text-tags").addEventListener("change", updateWarnings);
    $("text-protect").addEventListener("click", function () { textOperation("anonymize"); });
    $("text-restore").addEventListener("click", function () { textOperation("restore"); });
    $("text-detect").addEventListener("click", function () { textOperation("detect"); });
    $("text-input").addEventListener("input", function () { state.marks = []; state.markWhat = ""; drawMarks(); });
    $("text-input").addEventListener("scroll", function () { $("text-marks").scrollTop = $("text-input").scrollTop; });
    $("records-more").addEventListener("click", function () { loadRecords(state.records.length); });
    $("key-export").addEventListener("click", exportKey);
    $("key-import").addEventListener("click", function () { $("key-file").click(); });
    $("key-file").addEventListener("change", function () {
      if ($("key-file").files[0]) importKey($("key-file").files[0]);
      $("key-file").value = "";
    });
    $("settings-save").addEventListener("click", saveSettings);
    ["terms", "columns"].forEach(function (kind) {
      $(kind + "-add").addEventListener("click", function () { addImposed(kind); });
      $(kind + "-save").addEventListener("click", function () { saveImposed(kind); });
      drawImposed(kind);
    });
    window.addEventListener("languagechange", function () { setLanguage(pickLanguage()); });
    updateWarnings();
    refreshStatus().then(function (info) {
      if (info && info.tags === false) applyTagsDefault(false);
    });
    if (state.token) startAdministration();
    window.setInterval(refreshStatus, 15000);
  }

  // What tests reach: the pure routines of the page.
  window.morvantelPage = { t: t, counted: counted, errorText: errorText, zipStored: zipStored, crc32: crc32, skipped: skipped,
    pickLanguage: pickLanguage, downloads: downloads, spansToMarks: spansToMarks, tagMarks: tagMarks, state: state, setLanguage: setLanguage };

  if (document.readyState === "loading") document.addEventListener("DOMContentLoaded", start);
  else start();
})();
