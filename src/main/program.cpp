// The program's services and setup hook, shared by main and its tests.
#include "program.hpp"

#include "app_menu.hpp"
#include "tindrel/runtime/services.hpp"

namespace tindrel::shell {

runtime::AppBuilder program_builder() {
  runtime::AppBuilder builder;
  builder.service(runtime::make_file_access_service())
      .service(runtime::make_dialog_service())
      .service(runtime::make_store_service())
      .service(runtime::make_process_service())
      .service(runtime::make_opener_service(/*link_script=*/true))
      .setup(&setup_app_menu);
  return builder;
}

}  // namespace tindrel::shell
