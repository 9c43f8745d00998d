#include "driver_kit.h"

namespace zelt::test {

bool installDriver(const std::u16string& driverName, const std::string& modelFile, const std::u16string& dataFileName,
                   std::string* error) {
  return zelt::install::installDriver(driverName,
                                      {{ZELT_KIT_ZELTGR, u"zeltgr.dll"},
                                       {ZELT_KIT_ZELTUI, u"zeltui.dll"},
                                       {ZELT_KIT_ZELTEXC, u"zeltexc.dll"},
                                       {ZELT_KIT_TV00C150, u"TV00C150.dll"},
                                       {ZELT_KIT_TV76C124, u"TV76C124.DLL"},
                                       {ZELT_RESOURCE_DIR "/TV76C1us.DLL", u"TV76C1us.DLL"},
                                       {ZELT_RESOURCE_DIR "/TV76C1cz.DLL", u"TV76C1cz.DLL"},
                                       {ZELT_RESOURCE_DIR "/TV76C1XX.DLL", u"TV76C1XX.DLL"}},
                                      modelFile, dataFileName, error);
}

}  // namespace zelt::test
