#include "catalog/reader_hooks.h"

namespace zepra {

ReaderHooks readerHooks;

}  // namespace zepra
