#include "host/gtk_shell.h"

#include <glib-unix.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdlib>
#include <memory>

#include "app/interface/stored_documents.h"
#include "host/host_bridge.h"

namespace lumora::host {
namespace {

struct GtkShell final : host::Shell {
  const DesktopContext* context = nullptr;
  app::CommandService* service = nullptr;
  ShellOptions options;
  GtkApplication* application = nullptr;
  GtkWindow* window = nullptr;
  WebKitWebView* view = nullptr;
  std::unique_ptr<HostBridge> bridge;
  bool fullscreen = false;
  std::string startupError;

  void askSavePath(const SaveDialogOptions& dialogOptions,
                   std::function<void(std::optional<std::string>)> done) override;
  void post(std::function<void()> task) override;
};

gboolean runPosted(gpointer data) {
  auto* task = static_cast<std::function<void()>*>(data);
  (*task)();
  return G_SOURCE_REMOVE;
}

void deletePosted(gpointer data) { delete static_cast<std::function<void()>*>(data); }

void GtkShell::post(std::function<void()> task) {
  g_main_context_invoke_full(nullptr, G_PRIORITY_DEFAULT, runPosted, new std::function<void()>(std::move(task)),
                             deletePosted);
}

struct DialogRequest {
  std::function<void(std::optional<std::string>)> done;
};

void onDialogResponse(GtkNativeDialog* dialog, gint response, gpointer data) {
  std::unique_ptr<DialogRequest> request(static_cast<DialogRequest*>(data));
  std::optional<std::string> path;
  if (response == GTK_RESPONSE_ACCEPT) {
    if (char* file = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog))) {
      path = file;
      g_free(file);
    }
  }
  g_object_unref(dialog);
  request->done(path);
}

void GtkShell::askSavePath(const SaveDialogOptions& dialogOptions,
                           std::function<void(std::optional<std::string>)> done) {
  if (options.automation) {
    // Tests save without a dialog: the file lands under its suggested name in this folder.
    if (const char* folder = std::getenv("LUMORA_TEST_SAVE_DIR"); folder != nullptr && *folder != '\0') {
      done(std::string(folder) + "/" + dialogOptions.defaultName);
      return;
    }
  }
  GtkFileChooserNative* dialog = gtk_file_chooser_native_new(dialogOptions.title.c_str(), window,
                                                             GTK_FILE_CHOOSER_ACTION_SAVE, "_Speichern", "_Abbrechen");
  gtk_file_chooser_set_do_overwrite_confirmation(GTK_FILE_CHOOSER(dialog), TRUE);
  gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(dialog), dialogOptions.defaultName.c_str());
  if (!dialogOptions.extension.empty()) {
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, dialogOptions.filterName.c_str());
    const std::string pattern = "*." + dialogOptions.extension;
    gtk_file_filter_add_pattern(filter, pattern.c_str());
    gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(dialog), filter);
  }
  g_signal_connect(dialog, "response", G_CALLBACK(onDialogResponse), new DialogRequest{std::move(done)});
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

// lumora://localhost/… answered from the stored documents.
void onSchemeRequest(WebKitURISchemeRequest* request, gpointer) {
  std::string address = webkit_uri_scheme_request_get_uri(request);
  const std::string origin = std::string(kScheme) + "://localhost";
  if (address.rfind(origin, 0) == 0) address.erase(0, origin.size());
  app::ServedDocument doc = app::serveDocument(address);
  GBytes* bytes = g_bytes_new(doc.body.data(), doc.body.size());
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(doc.body.size()));
  webkit_uri_scheme_response_set_status(response, static_cast<guint>(doc.status), doc.status == 200 ? "OK" : "Error");
  webkit_uri_scheme_response_set_content_type(response, doc.mediaType.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Cache-Control", "no-store");
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

std::string jsString(JSCValue* object, const char* name) {
  JSCValue* value = jsc_value_object_get_property(object, name);
  std::string text;
  if (value != nullptr && jsc_value_is_string(value)) {
    char* raw = jsc_value_to_string(value);
    text = raw;
    g_free(raw);
  }
  if (value != nullptr) g_object_unref(value);
  return text;
}

gboolean onPageMessage(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer data) {
  auto* shell = static_cast<GtkShell*>(data);
  webkit_script_message_reply_ref(reply);
  const std::string cmd = jsString(value, "cmd");
  const std::string args = jsString(value, "args");
  JSCContext* context = jsc_value_get_context(value);
  g_object_ref(context);
  shell->bridge->handle(cmd, args, [reply, context](Reply answer) {
    if (answer.ok) {
      JSCValue* result = jsc_value_new_string(context, answer.text.c_str());
      webkit_script_message_reply_return_value(reply, result);
      g_object_unref(result);
    } else {
      webkit_script_message_reply_return_error_message(reply, answer.text.c_str());
    }
    webkit_script_message_reply_unref(reply);
    g_object_unref(context);
  });
  return TRUE;
}

// Only the application's own documents are shown in the window.
gboolean onDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    return FALSE;
  }
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  const std::string allowed = std::string(kScheme) + "://localhost/";
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && uri != nullptr &&
      std::string(uri).rfind(allowed, 0) == 0) {
    webkit_policy_decision_use(decision);
  } else {
    webkit_policy_decision_ignore(decision);
  }
  return TRUE;
}

void onZoomChanged(WebKitWebView* view, GParamSpec*, gpointer) {
  if (webkit_web_view_get_zoom_level(view) != 1.0) webkit_web_view_set_zoom_level(view, 1.0);
}

WebKitWebView* onCreateWebView(WebKitAutomationSession*, gpointer data) { return static_cast<GtkShell*>(data)->view; }

void onAutomationStarted(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
  auto* shell = static_cast<GtkShell*>(data);
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, shell->context->package.internalName.c_str());
  webkit_application_info_set_version(info, kVersionMajor, kVersionMinor, kVersionPatch);
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(onCreateWebView), shell);
}

void editing(GSimpleAction*, GVariant*, gpointer data) {
  auto* pair = static_cast<std::pair<GtkShell*, const char*>*>(data);
  webkit_web_view_execute_editing_command(pair->first->view, pair->second);
}

void onAbout(GSimpleAction*, GVariant*, gpointer data) {
  auto* shell = static_cast<GtkShell*>(data);
  const auto& package = shell->context->package;
  GtkWidget* about = gtk_about_dialog_new();
  gtk_window_set_transient_for(GTK_WINDOW(about), shell->window);
  gtk_window_set_modal(GTK_WINDOW(about), TRUE);
  gtk_about_dialog_set_program_name(GTK_ABOUT_DIALOG(about), package.name.c_str());
  gtk_about_dialog_set_version(GTK_ABOUT_DIALOG(about), package.version.c_str());
  gtk_about_dialog_set_comments(GTK_ABOUT_DIALOG(about),
                                "QR-Codes in eigener CI – lokal auf deinem Gerät erstellt. Verwendete Bibliotheken und "
                                "ihre Lizenzen: siehe „Lizenz“.");
  gtk_about_dialog_set_license(GTK_ABOUT_DIALOG(about), shell->context->notices.c_str());
  gtk_about_dialog_set_wrap_license(GTK_ABOUT_DIALOG(about), TRUE);
  gtk_about_dialog_set_logo_icon_name(GTK_ABOUT_DIALOG(about), nullptr);
  if (GdkPixbuf* icon = gtk_window_get_icon(shell->window)) gtk_about_dialog_set_logo(GTK_ABOUT_DIALOG(about), icon);
  g_signal_connect(about, "response", G_CALLBACK(gtk_widget_destroy), nullptr);
  gtk_widget_show(about);
}

void onCloseWindow(GSimpleAction*, GVariant*, gpointer data) { gtk_window_close(static_cast<GtkShell*>(data)->window); }

void onQuit(GSimpleAction*, GVariant*, gpointer data) {
  g_application_quit(G_APPLICATION(static_cast<GtkShell*>(data)->application));
}

void onFullscreen(GSimpleAction*, GVariant*, gpointer data) {
  auto* shell = static_cast<GtkShell*>(data);
  shell->fullscreen = !shell->fullscreen;
  if (shell->fullscreen)
    gtk_window_fullscreen(shell->window);
  else
    gtk_window_unfullscreen(shell->window);
}

void installMenu(GtkShell* shell) {
  static std::pair<GtkShell*, const char*> commands[] = {
      {shell, WEBKIT_EDITING_COMMAND_UNDO},  {shell, WEBKIT_EDITING_COMMAND_REDO},
      {shell, WEBKIT_EDITING_COMMAND_CUT},   {shell, WEBKIT_EDITING_COMMAND_COPY},
      {shell, WEBKIT_EDITING_COMMAND_PASTE}, {shell, WEBKIT_EDITING_COMMAND_SELECT_ALL}};
  const char* editNames[] = {"undo", "redo", "cut", "copy", "paste", "select-all"};
  for (int i = 0; i < 6; ++i) {
    commands[i].first = shell;
    GSimpleAction* action = g_simple_action_new(editNames[i], nullptr);
    g_signal_connect(action, "activate", G_CALLBACK(editing), &commands[i]);
    g_action_map_add_action(G_ACTION_MAP(shell->application), G_ACTION(action));
    g_object_unref(action);
  }
  const GActionEntry entries[] = {
      {"about", onAbout, nullptr, nullptr, nullptr, {}},
      {"quit", onQuit, nullptr, nullptr, nullptr, {}},
      {"close-window", onCloseWindow, nullptr, nullptr, nullptr, {}},
      {"fullscreen", onFullscreen, nullptr, nullptr, nullptr, {}},
  };
  g_action_map_add_action_entries(G_ACTION_MAP(shell->application), entries, G_N_ELEMENTS(entries), shell);

  GMenu* bar = g_menu_new();
  GMenu* appMenu = g_menu_new();
  g_menu_append(appMenu, "Über Lumora QR", "app.about");
  g_menu_append(appMenu, "Beenden", "app.quit");
  g_menu_append_submenu(bar, "Lumora QR", G_MENU_MODEL(appMenu));
  GMenu* file = g_menu_new();
  g_menu_append(file, "Fenster schließen", "app.close-window");
  g_menu_append_submenu(bar, "Datei", G_MENU_MODEL(file));
  GMenu* edit = g_menu_new();
  g_menu_append(edit, "Rückgängig", "app.undo");
  g_menu_append(edit, "Wiederholen", "app.redo");
  g_menu_append(edit, "Ausschneiden", "app.cut");
  g_menu_append(edit, "Kopieren", "app.copy");
  g_menu_append(edit, "Einfügen", "app.paste");
  g_menu_append(edit, "Alles auswählen", "app.select-all");
  g_menu_append_submenu(bar, "Bearbeiten", G_MENU_MODEL(edit));
  GMenu* view = g_menu_new();
  g_menu_append(view, "Vollbild", "app.fullscreen");
  g_menu_append_submenu(bar, "Ansicht", G_MENU_MODEL(view));
  GMenu* help = g_menu_new();
  g_menu_append_submenu(bar, "Hilfe", G_MENU_MODEL(help));
  gtk_application_set_menubar(shell->application, G_MENU_MODEL(bar));
  for (GMenu* menu : {appMenu, file, edit, view, help, bar}) g_object_unref(menu);

  const struct {
    const char* action;
    const char* accels[3];
  } accels[] = {
      {"app.quit", {"<Primary>q", nullptr}},        {"app.close-window", {"<Primary>w", nullptr}},
      {"app.fullscreen", {"F11", nullptr}},         {"app.undo", {"<Primary>z", nullptr}},
      {"app.redo", {"<Primary><Shift>z", nullptr}}, {"app.cut", {"<Primary>x", nullptr}},
      {"app.copy", {"<Primary>c", nullptr}},        {"app.paste", {"<Primary>v", nullptr}},
      {"app.select-all", {"<Primary>a", nullptr}},
  };
  for (const auto& entry : accels)
    gtk_application_set_accels_for_action(shell->application, entry.action, entry.accels);
}

void onActivate(GtkApplication* application, gpointer data) {
  auto* shell = static_cast<GtkShell*>(data);
  if (shell->window != nullptr) {
    gtk_window_present(shell->window);
    return;
  }
  installMenu(shell);

  WebKitWebContext* context = webkit_web_context_get_default();
  webkit_web_context_register_uri_scheme(context, kScheme, onSchemeRequest, shell, nullptr);
  webkit_security_manager_register_uri_scheme_as_secure(webkit_web_context_get_security_manager(context), kScheme);
  if (shell->options.automation) {
    webkit_web_context_set_automation_allowed(context, TRUE);
    g_signal_connect(context, "automation-started", G_CALLBACK(onAutomationStarted), shell);
  }

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  g_signal_connect(content, "script-message-with-reply-received::lumora", G_CALLBACK(onPageMessage), shell);
  webkit_user_content_manager_register_script_message_handler_with_reply(content, "lumora", nullptr);
  WebKitUserScript* script =
      webkit_user_script_new(shell->context->hostScript.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);

  shell->view =
      WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", content,
                                   "is-controlled-by-automation", shell->options.automation ? TRUE : FALSE, nullptr));
  WebKitSettings* settings = webkit_web_view_get_settings(shell->view);
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  if (shell->options.automation) webkit_settings_set_enable_write_console_messages_to_stdout(settings, TRUE);
  g_signal_connect(shell->view, "decide-policy", G_CALLBACK(onDecidePolicy), shell);
  g_signal_connect(shell->view, "notify::zoom-level", G_CALLBACK(onZoomChanged), shell);

  GtkWidget* window = gtk_application_window_new(application);
  shell->window = GTK_WINDOW(window);
  gtk_window_set_title(shell->window, kWindowTitle);
  gtk_window_set_default_size(shell->window, kDefaultWidth, kDefaultHeight);
  GdkGeometry hints{};
  hints.min_width = kMinWidth;
  hints.min_height = kMinHeight;
  gtk_window_set_geometry_hints(shell->window, nullptr, &hints, GDK_HINT_MIN_SIZE);
  gtk_window_set_position(shell->window, GTK_WIN_POS_CENTER);
  gtk_window_set_resizable(shell->window, TRUE);
  GdkPixbuf* icon =
      gdk_pixbuf_new_from_data(shell->context->iconPixels.data(), GDK_COLORSPACE_RGB, TRUE, 8, shell->context->iconSize,
                               shell->context->iconSize, shell->context->iconSize * 4, nullptr, nullptr);
  gtk_window_set_icon(shell->window, icon);
  g_object_unref(icon);
  gtk_application_window_set_show_menubar(GTK_APPLICATION_WINDOW(window), TRUE);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(shell->view));
  webkit_web_view_load_uri(shell->view, kStartAddress);
  gtk_widget_show_all(window);
  g_object_unref(content);
}

gboolean onSignal(gpointer data) {
  g_application_quit(G_APPLICATION(static_cast<GtkShell*>(data)->application));
  return G_SOURCE_CONTINUE;
}

}  // namespace

core::Status runShell(const DesktopContext& context, app::CommandService& service, const ShellOptions& options,
                      const char* argv0) {
  GtkShell shell;
  shell.context = &context;
  shell.service = &service;
  shell.options = options;
  shell.bridge = std::make_unique<HostBridge>(service, shell);
  g_set_prgname(kAppIdentifier);
  g_set_application_name(kWindowTitle);
  shell.application = gtk_application_new(kAppIdentifier, G_APPLICATION_NON_UNIQUE);
  if (shell.application == nullptr) return core::Error{"the application object could not be created"};
  g_signal_connect(shell.application, "activate", G_CALLBACK(onActivate), &shell);
  g_unix_signal_add(SIGTERM, onSignal, &shell);
  g_unix_signal_add(SIGINT, onSignal, &shell);
  // The application sees only the program name: any further argument would
  // be taken for a file to open and end the program.
  char* args[] = {const_cast<char*>(argv0), nullptr};
  int status = g_application_run(G_APPLICATION(shell.application), 1, args);
  shell.bridge.reset();
  g_object_unref(shell.application);
  if (status != 0) return core::Error{"the application ended with status " + std::to_string(status)};
  return core::Done{};
}

}  // namespace lumora::host
