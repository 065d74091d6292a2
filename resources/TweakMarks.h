#pragma once
// The marks of tweakable literals: M(12), M(-0.5f), M("text"). M1 to M9 mark
// the same way. Include this only where literals are marked, after every
// other header (the names are short); the reloader finds a mark by its name
// followed by '(' in the text.
#include "resources/TweakableValues.h"

#define M(literal) VORN_TWEAK_LITERAL(literal)
#define M1(literal) VORN_TWEAK_LITERAL(literal)
#define M2(literal) VORN_TWEAK_LITERAL(literal)
#define M3(literal) VORN_TWEAK_LITERAL(literal)
#define M4(literal) VORN_TWEAK_LITERAL(literal)
#define M5(literal) VORN_TWEAK_LITERAL(literal)
#define M6(literal) VORN_TWEAK_LITERAL(literal)
#define M7(literal) VORN_TWEAK_LITERAL(literal)
#define M8(literal) VORN_TWEAK_LITERAL(literal)
#define M9(literal) VORN_TWEAK_LITERAL(literal)
