// A real web view in a window of its own that runs the services' page scripts
// over a stand-in bridge object, which only records the commands sent to it.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "services_support.hpp"

namespace tindrel::runtime::service_tests {

// Owns a toplevel window holding one web view. The constructor returns only after the page has
// finished loading. Copying is deleted because the load-changed handler keeps `this`.
class PageProbe {
 public:
  // `scripts` run in this order after the recording bridge object exists.
  PageProbe(const std::vector<std::string>& scripts, const std::string& html) {
    window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window_), 400, 300);
    // Scripts must be added to this manager before the view is created, because the view is given
    // the manager as a construction property.
    const GObjectPtr<WebKitUserContentManager> owned_content(webkit_user_content_manager_new());
    WebKitUserContentManager* content = owned_content.get();
    // The recording bridge is added first, so the scripts added after it find __TINDREL_IPC__ when
    // they run at document start. invoke records [command, args] and resolves to null;
    // registerCallback always answers 0.
    add_script(content, R"js(
      window.__sent = [];
      window.__TINDREL_IPC__ = {
        invoke: function (command, args) { window.__sent.push([command, args]); return Promise.resolve(null); },
        registerCallback: function () { return 0; },
        unregisterCallback: function () {}
      };)js");
    for (const std::string& script : scripts) add_script(content, script);
    view_ = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "user-content-manager", content, nullptr));
    gtk_container_add(GTK_CONTAINER(window_), view_);
    gtk_widget_show_all(window_);
    // The handler sets loaded_ only on WEBKIT_LOAD_FINISHED, which is what the wait below polls.
    g_signal_connect(view_, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer self) {
                       if (event == WEBKIT_LOAD_FINISHED) static_cast<PageProbe*>(self)->loaded_ = true;
                     }), this);
    webkit_web_view_load_html(WEBKIT_WEB_VIEW(view_), html.c_str(), "tindrel://localhost/");
    // If the load never finishes, the constructor throws rather than returning a probe with no
    // page.
    if (!run_until([&] { return loaded_; })) throw std::runtime_error("the page did not load");
  }
  PageProbe(const PageProbe&) = delete;
  PageProbe& operator=(const PageProbe&) = delete;
  // The view is a child of the window, so destroying the window takes the view with it.
  ~PageProbe() { gtk_widget_destroy(window_); }

  // Runs `script` in the page and answers its value as JSON.
  nlohmann::json evaluate(const std::string& script) {
    // The callback writes into this stack object while evaluate waits for done; error and json are
    // mutually exclusive.
    struct Outcome {
      bool done = false;
      std::string json;
      std::string error;
    } outcome;
    // A length of -1 means the script is NUL-terminated; no world name, source URI or cancellable
    // is given.
    webkit_web_view_evaluate_javascript(
        WEBKIT_WEB_VIEW(view_), script.c_str(), -1, nullptr, nullptr, nullptr,
        +[](GObject* view, GAsyncResult* result, gpointer data) {
          auto* out = static_cast<Outcome*>(data);
          GError* raw_error = nullptr;
          JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, &raw_error);
          // A null value means the evaluation failed; the GError is then taken into a GErrorPtr
          // and only its message is kept.
          if (value == nullptr) {
            const GErrorPtr error(raw_error);
            out->error = error->message;
          } else {
            const GObjectPtr<JSCValue> owned(value);
            // jsc_value_to_json can give null, for example for an undefined result, and "null" is
            // then used so parsing still succeeds.
            const GCharPtr text(jsc_value_to_json(value, 0));
            out->json = text ? text.get() : "null";
          }
          out->done = true;
        },
        &outcome);
    if (!run_until([&] { return outcome.done; })) throw std::runtime_error("the script did not finish");
    if (!outcome.error.empty()) throw std::runtime_error("the script failed: " + outcome.error);
    // nlohmann::json::parse throws if the text is not valid JSON.
    return nlohmann::json::parse(outcome.json);
  }

  // The commands the page's scripts have sent, as [command, args] pairs.
  nlohmann::json sent() { return evaluate("window.__sent"); }

 private:
  // Scripts are injected only into the top frame and at document start, before the page's own
  // scripts. The user content manager keeps the script once it is added, so the local reference is
  // dropped.
  static void add_script(WebKitUserContentManager* content, const std::string& source) {
    WebKitUserScript* script =
        webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);
  }

  GtkWidget* window_ = nullptr;
  GtkWidget* view_ = nullptr;
  bool loaded_ = false;
};

}  // namespace tindrel::runtime::service_tests
