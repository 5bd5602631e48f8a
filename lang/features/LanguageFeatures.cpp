#include "lang/features/LanguageFeatures.h"

void installLanguageFeatures()
{
}
