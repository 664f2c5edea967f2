// UTF-8 for the program's GBK byte strings, where a peer expects UTF-8 bytes.
#pragma once

#include "framework/strings/cstring.h"

// The UTF-8 bytes of a GBK text. Bytes that are not valid GBK become U+FFFD (EF BF BD); a lead
// byte that ends the text is one such byte.
CString GbkToUtf8(const CString& gbk);
