#include "host_interface/language_dispatcher.h"

void LanguageDispatcher::setActiveLanguage(int language) {
    active_ = language >= 1 && language <= names_.size() ? language : 1;
}
