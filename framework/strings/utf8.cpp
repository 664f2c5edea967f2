/*
 * Re-encodes GBK as UTF-8 by way of a UTF-16 QString, passing the length explicitly.
 */
#include "framework/strings/utf8.h"

#include <QByteArray>

#include "framework/strings/gbk.h"

CString GbkToUtf8(const CString& gbk)
{
    const QByteArray utf8 = GbkToUnicode(gbk).toUtf8();
    return CString(utf8.constData(), static_cast<CString::size_type>(utf8.size()));
}
