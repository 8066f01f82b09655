/*
 * Gives each operating system value a fixed lowercase name, falling back to desktop for other
 * values.
 */
#include "runtime/system.h"

namespace lirik {

std::string_view os_name(Os os) {
    switch (os) {
        case Os::desktop:
            return "desktop";
        case Os::android:
            return "android";
        case Os::ios:
            return "ios";
    }
    return "desktop";
}

}  // namespace lirik
