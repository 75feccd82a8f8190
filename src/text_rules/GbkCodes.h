#pragma once

// Which characters GBK writes in two bytes, for counting length limits in GBK bytes.
namespace TextRules {

// True for a character of the Basic Multilingual Plane that GBK writes in two bytes. ASCII is one
// byte; every other character (one GBK cannot write, which a save would write as one "?", and every
// character beyond the plane) counts as one byte too.
bool IsGbkDoubleByte(char32_t code);

} // namespace TextRules
