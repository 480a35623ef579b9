#include "Assets/Scripts/Lights/CardEffect.h"

#include "Engine/Core/TypeRegistry.h"

RISEEYE_REGISTER(CardEffect) { type.Field("spriteRenderer", &CardEffect::spriteRenderer); }
