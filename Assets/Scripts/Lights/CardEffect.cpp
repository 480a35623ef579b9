#include "Assets/Scripts/Lights/CardEffect.h"

#include "Engine/Scene/TypeRegistry.h"

RISEEYE_REGISTER(CardEffect) { type.Field("spriteRenderer", &CardEffect::spriteRenderer); }
