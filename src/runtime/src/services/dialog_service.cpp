// The dialogs service: save and open choosers and message boxes, built and
// shown by the main loop without blocking it; a command completes when the
// user answers. Every chosen path joins the file-access scope.
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <gtk/gtk.h>

#include "services/arguments.hpp"
#include "services/dialog_requests.hpp"
#include "services/file_access_service.hpp"
#include "services/page_script.hpp"
#include "shell/main_loop.hpp"
#include "tindrel/config/glib_ptr.hpp"
#include "tindrel/runtime/services.hpp"

namespace tindrel::runtime {

namespace services {

namespace {

// Replaces the page's alert with a message box of its text that returns at once.
constexpr std::string_view alert_script = R"js(
  window.alert = function (message) {
    var text = arguments.length === 0 ? "" : String(message);
    ipc.invoke("dialog_message_box", { message: text }).catch(function () {});
  };
)js";

// `info`, and any value outside the three kinds, falls through the switch to the information icon.
GtkMessageType message_type(MessageKind kind) {
  switch (kind) {
    case MessageKind::warning: return GTK_MESSAGE_WARNING;
    case MessageKind::error: return GTK_MESSAGE_ERROR;
    case MessageKind::info: break;
  }
  return GTK_MESSAGE_INFO;
}

void add_filters(GtkFileChooser* chooser, const std::vector<FileFilter>& filters) {
  for (const FileFilter& filter : filters) {
    GtkFileFilter* gtk_filter = gtk_file_filter_new();  // floating; the chooser takes it
    gtk_file_filter_set_name(gtk_filter, filter.name.c_str());
    for (const std::string& extension : filter.extensions) {
      // Each extension becomes a glob on the file name, so "png" turns into the pattern "*.png".
      gtk_file_filter_add_pattern(gtk_filter, ("*." + extension).c_str());
    }
    gtk_file_chooser_add_filter(chooser, gtk_filter);
  }
}

// A single-choice chooser yields at most one path, none when nothing is selected; a multiple one
// yields every selected name in the order the chooser lists them.
std::vector<std::string> chosen_paths(GtkFileChooser* chooser, bool multiple) {
  std::vector<std::string> paths;
  if (!multiple) {
    const GCharPtr name(gtk_file_chooser_get_filename(chooser));
    if (name) paths.emplace_back(name.get());
    return paths;
  }
  GSList* names = gtk_file_chooser_get_filenames(chooser);
  for (GSList* item = names; item != nullptr; item = item->next) paths.emplace_back(static_cast<char*>(item->data));
  // The names were copied into `paths`, so the list and every string in it are freed here.
  g_slist_free_full(names, g_free);
  return paths;
}

// What a dialog does once it has an answer. Owned by the dialog's "response"
// handler, so it goes with the dialog; a dialog that goes unanswered (the
// application ends first) still completes its command, as cancelled.
struct Pending {
  // Runs on the first response only, with the response code and the dialog to read the choice
  // from.
  std::function<void(int response, GtkWidget* dialog)> answer;
  // Run by the destructor when the dialog is destroyed with no response, so the command still
  // completes.
  std::function<void()> unanswered;
  std::function<void()> gone;  // the dialog has been destroyed
  // Set before `answer` runs; it stops a second response and tells the destructor to skip
  // `unanswered`.
  bool answered = false;

  // Both run from GTK, where nothing may unwind: a command that cannot be
  // answered (out of memory) is logged and the dialog still goes.
  ~Pending() {
    if (!answered && unanswered) guarded("a dialog that went unanswered", unanswered);
    if (gone) guarded("a dialog that went", gone);
  }
  // Connected with this Pending as its data; the Pending lives until the connection lets go of it
  // through `release`.
  static void on_response(GtkWidget* dialog, int response, gpointer data) {
    auto* pending = static_cast<Pending*>(data);
    if (pending->answered) return;
    pending->answered = true;
    try {
      pending->answer(response, dialog);
    } catch (...) {
      g_warning("the answer of a dialog was lost");
    }
    // Destroyed whether or not the answer threw, which in turn lets go of the Pending, whose
    // destructor then only runs `gone`.
    gtk_widget_destroy(dialog);
  }
  static void release(gpointer data, GClosure*) { delete static_cast<Pending*>(data); }
};

class GtkDialogService final : public DialogService {
 public:
  std::vector<std::string> page_scripts() const override { return {page_script(alert_script)}; }
  void attach(App& app) override { app_ = &app; }

  // Arguments are checked on the calling thread and a bad request is refused at once; only a valid
  // request is carried to the main loop, where its dialog is built.
  void handle(CommandRequest request, Responder respond) override {
    if (app_ == nullptr) return respond(Reply::fail(request.command + ": the application is not running"));
    if (request.command == "dialog_save_file") {
      auto save = save_request(request.args);
      if (!save) return respond(Reply::fail(save.error().message));
      // The window label is copied into the task, since `request` no longer exists by the time the
      // main loop runs it.
      app_->run_on_main([this, save = std::move(*save), window = request.window_label, respond]() mutable {
        show_save(std::move(save), window, std::move(respond));
      });
    } else if (request.command == "dialog_open_file") {
      auto open = open_request(request.args);
      if (!open) return respond(Reply::fail(open.error().message));
      app_->run_on_main([this, open = std::move(*open), window = request.window_label, respond]() mutable {
        show_open(std::move(open), window, std::move(respond));
      });
    } else if (request.command == "dialog_message_box") {
      auto box = message_request(request.args);
      if (!box) return respond(Reply::fail(box.error().message));
      app_->run_on_main([this, box = std::move(*box), window = request.window_label, respond]() mutable {
        // A message box completes with true once closed, and also when its dialog goes unanswered,
        // since `unanswered` is the same callback.
        show_box(std::move(box), parent_of(window), [respond] { respond(Reply::of(true)); });
      });
    } else {
      respond(Reply::fail(unknown_command("dialogs", request.command)));
    }
  }

  // Shown with no parent window; without an attached application the box is dropped and
  // `on_closed` is not run.
  void show_message(MessageBox box, std::function<void()> on_closed) override {
    if (app_ == nullptr) return;
    app_->run_on_main([this, box = std::move(box), on_closed = std::move(on_closed)]() mutable {
      show_box(std::move(box), nullptr, std::move(on_closed));
    });
  }

  // Dialogs still open go with the service, each completing its command as cancelled.
  ~GtkDialogService() override {
    // Destroying runs the dialog's dispose at once, which lets go of its Pending.
    const std::vector<GtkWidget*> dialogs = open_dialogs_;
    // Iterates a copy, because each destroy runs that dialog's `gone`, which erases it from
    // `open_dialogs_`.
    for (GtkWidget* dialog : dialogs) gtk_widget_destroy(dialog);
  }

  // May be called from a thread other than the main loop, hence the lock; once set, it answers
  // every later dialog in place of GTK.
  void answer_with(std::shared_ptr<DialogAnswers> answers) override {
    const std::lock_guard lock(mutex_);
    answers_ = std::move(answers);
  }

 private:
  // Hands out a copy of the pointer taken under the lock, so an answers object swapped meanwhile
  // stays alive for the call in progress.
  std::shared_ptr<DialogAnswers> answers() const {
    const std::lock_guard lock(mutex_);
    return answers_;
  }

  // An unknown window label gives no parent, and the dialog opens without one.
  GtkWindow* parent_of(const std::string& window_label) const {
    Window* window = app_->window(window_label);
    return window ? window->gtk_window() : nullptr;
  }

  // Chosen paths may be written and read from now on.
  void join_scope(const std::vector<std::string>& paths) {
    // Without a file-access service there is no scope to widen, and the paths are left out of it.
    auto* files = dynamic_cast<FileAccessService*>(app_->service(config::Service::file_access));
    if (files == nullptr) return;
    for (const std::string& path : paths) files->allow(path);
  }

  void show_save(SaveDialogRequest request, const std::string& window, Responder respond) {
    // With answers set nothing is shown: the answer is taken at once, joins the scope like a
    // chosen path and completes the command.
    if (auto seam = answers()) {
      const auto path = seam->save(request);
      if (path) join_scope({*path});
      return respond(path ? Reply::of(*path) : Reply::none());
    }
    GtkWidget* dialog = gtk_file_chooser_dialog_new("Save File", parent_of(window), GTK_FILE_CHOOSER_ACTION_SAVE,
                                                    "_Cancel", GTK_RESPONSE_CANCEL, "_Save", GTK_RESPONSE_ACCEPT,
                                                    nullptr);
    auto* chooser = GTK_FILE_CHOOSER(dialog);
    gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
    // The user is asked before an existing file is replaced.
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    place_default_name(chooser, request.default_name);
    add_filters(chooser, request.filters);
    show_with(dialog, pending_for(std::move(respond), /*list=*/false));
  }

  void show_open(OpenDialogRequest request, const std::string& window, Responder respond) {
    if (auto seam = answers()) {
      auto paths = seam->open(request);
      join_scope(paths);
      return respond(answer_of(std::move(paths), request.multiple));
    }
    // A folder request changes the action and the title; `multiple` still decides whether one path
    // or a list is returned.
    const auto action = request.directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN;
    GtkWidget* dialog = gtk_file_chooser_dialog_new(request.directory ? "Open Folder" : "Open File",
                                                    parent_of(window), action, "_Cancel", GTK_RESPONSE_CANCEL,
                                                    "_Open", GTK_RESPONSE_ACCEPT, nullptr);
    auto* chooser = GTK_FILE_CHOOSER(dialog);
    gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
    gtk_file_chooser_set_select_multiple(chooser, request.multiple);
    // The open chooser starts in the folder accepted last in this run, when there is one.
    if (!last_folder_.empty()) gtk_file_chooser_set_current_folder(chooser, last_folder_.c_str());
    add_filters(chooser, request.filters);
    show_with(dialog, pending_for(std::move(respond), request.multiple));
  }

  void show_box(MessageBox box, GtkWindow* parent, std::function<void()> on_closed) {
    // Titled before the answers check, so an untitled box carries the product name on both paths.
    if (!box.title) box.title = app_->context().product.name;
    if (auto seam = answers()) {
      seam->message(box);
      if (on_closed) on_closed();
      return;
    }
    // The message goes in through "%s", so a percent sign in it is shown as it stands rather than
    // read as a format.
    GtkWidget* dialog = gtk_message_dialog_new(parent, static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                                               message_type(box.kind), GTK_BUTTONS_OK, "%s", box.message.c_str());
    gtk_window_set_title(GTK_WINDOW(dialog), box.title->c_str());
    auto pending = std::make_unique<Pending>();
    pending->answer = [on_closed](int, GtkWidget*) {
      if (on_closed) on_closed();
    };
    // An unanswered box still counts as closed, so `on_closed` runs either way.
    pending->unanswered = on_closed;
    show_with(dialog, std::move(pending));
  }

  // `list` tells the answer whether to reply with one path or a list; the save chooser passes
  // false.
  std::unique_ptr<Pending> pending_for(Responder respond, bool list) {
    auto pending = std::make_unique<Pending>();
    pending->answer = [this, respond, list](int response, GtkWidget* dialog) {
      std::vector<std::string> paths;
      if (response == GTK_RESPONSE_ACCEPT) {
        auto* chooser = GTK_FILE_CHOOSER(dialog);
        paths = chosen_paths(chooser, list);
        const GCharPtr folder(gtk_file_chooser_get_current_folder(chooser));
        // Only an accepted chooser updates `last_folder_`, so a cancelled one leaves the next
        // starting folder as it was.
        if (folder) last_folder_ = folder.get();
      }
      join_scope(paths);
      respond(answer_of(std::move(paths), list));
    };
    // Completes the command as cancelled when the dialog is destroyed without any response.
    pending->unanswered = [respond] { respond(Reply::none()); };
    return pending;
  }

  // The default name goes into the name field; a folder in it, or else the
  // folder chosen last in this run, is where the chooser opens.
  void place_default_name(GtkFileChooser* chooser, const std::string& default_name) {
    // For a default of "/tmp/out/report.txt" the folder is "/tmp/out" and the name "report.txt";
    // for "report.txt" alone the folder is ".", which is not absolute, so the last folder or else
    // the home folder is used.
    const GCharPtr name(g_path_get_basename(default_name.empty() ? "" : default_name.c_str()));
    const GCharPtr folder(g_path_get_dirname(default_name.c_str()));
    if (g_path_is_absolute(folder.get())) {
      gtk_file_chooser_set_current_folder(chooser, folder.get());
    } else if (!last_folder_.empty()) {
      gtk_file_chooser_set_current_folder(chooser, last_folder_.c_str());
    } else {
      gtk_file_chooser_set_current_folder(chooser, g_get_home_dir());
    }
    // An empty default leaves the name field blank.
    if (!default_name.empty()) gtk_file_chooser_set_current_name(chooser, name.get());
  }

  // Recorded before showing so that the service's destructor can reach the dialog; `gone` takes it
  // off the list once it is destroyed.
  void show_with(GtkWidget* dialog, std::unique_ptr<Pending> pending) {
    open_dialogs_.push_back(dialog);
    pending->gone = [this, dialog] { std::erase(open_dialogs_, dialog); };
    // The Pending now belongs to the signal connection, and `release` deletes it when the
    // connection is dropped.
    g_signal_connect_data(dialog, "response", G_CALLBACK(Pending::on_response), pending.release(), Pending::release,
                          GConnectFlags{});
    gtk_widget_show(dialog);
  }

  // Nothing chosen replies none even for a list, so a cancelled multiple open gives none rather
  // than an empty list; one path is a text, a list is a JSON array.
  static Reply answer_of(std::vector<std::string> paths, bool list) {
    if (paths.empty()) return Reply::none();
    if (!list) return Reply::of(paths.front());
    return Reply::of(nlohmann::json(std::move(paths)));
  }

  // Set by `attach`; until then every command fails and `show_message` does nothing.
  App* app_ = nullptr;
  mutable std::mutex mutex_;
  // Guarded by `mutex_`; when set, it takes the place of the GTK dialogs.
  std::shared_ptr<DialogAnswers> answers_;
  std::string last_folder_;                // main loop only
  std::vector<GtkWidget*> open_dialogs_;  // main loop only
};

}  // namespace

}  // namespace services

ServicePtr make_dialog_service() { return std::make_unique<services::GtkDialogService>(); }

}  // namespace tindrel::runtime
