/*
 * Turns a language code into a language, falling back to the current one.
 */
#include "NimbViewBinding.h"

namespace NimbViewBinding {

NimbLanguage languageOrCurrent(const QString &code)
{
    return NimbLanguage::fromRawValue(code).value_or(NimbLanguage::current());
}

} // namespace NimbViewBinding
