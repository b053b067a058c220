// The program's services and setup hook, shared by main and its tests.
#include "program.hpp"

#include "app_menu.hpp"
#include "library_close.hpp"
#include "tindrel/runtime/services.hpp"

namespace tindrel::shell {

// The page's library answers a close (library_close_guard), and
// library_close_decision reads that answer.
runtime::Result<runtime::Done> setup_program(runtime::App& app) {
  app.set_close_guard(std::string(library_close_guard));
  app.set_close_decision(&library_close_decision);
  return setup_app_menu(app);
}

runtime::AppBuilder program_builder() {
  runtime::AppBuilder builder;
  builder.service(runtime::make_file_access_service())
      .service(runtime::make_dialog_service())
      .service(runtime::make_store_service())
      .service(runtime::make_process_service())
      .service(runtime::make_opener_service(/*link_script=*/true))
      .setup(&setup_program);
  return builder;
}

}  // namespace tindrel::shell
