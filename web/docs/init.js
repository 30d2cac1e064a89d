// The documentation page: Swagger UI over ../openapi.json, authorised with
// the administration token when the page was opened with one.
(function () {
  "use strict";
  var storageKey = "morvantel.admin";

  // A token after "admin=" at the start of the fragment or after "&".
  function tokenOfFragment(fragment) {
    var match = /(?:^|&)admin=([A-Za-z0-9_-]+)/.exec(fragment);
    return match ? match[1] : "";
  }

  var fragment = window.location.hash.replace(/^#/, "");
  var token = tokenOfFragment(fragment);
  if (token) {
    try {
      window.sessionStorage.setItem(storageKey, token);
    } catch (refused) {
      // Kept for this load only.
    }
    // The token leaves the address bar and the history.
    window.history.replaceState(null, "", window.location.pathname + window.location.search);
  } else {
    try {
      token = window.sessionStorage.getItem(storageKey) || "";
    } catch (refused) {
      token = "";
    }
  }

  var ui = window.SwaggerUIBundle({
    url: "../openapi.json",
    dom_id: "#swagger-ui",
    deepLinking: true,
    presets: [window.SwaggerUIBundle.presets.apis],
    layout: "BaseLayout",
    validatorUrl: null,
    displayRequestDuration: true,
    defaultModelsExpandDepth: 0,
    persistAuthorization: false,
    onComplete: function () {
      if (token) ui.preauthorizeApiKey("admin", token);
    }
  });
  window.morvantelDocs = ui;
})();
