// CWinApp's profile: the per-user settings file that SetRegistryKey names.
#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStringList>

#include "framework/app/win_app.h"
#include "framework/strings/gbk.h"

namespace {

QString ConfigHome()
{
    // The base directory specification: a relative XDG_CONFIG_HOME is to be ignored.
    const QString set = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (!set.isEmpty() && QDir::isAbsolutePath(set))
        return set;
    return QDir::homePath() + QStringLiteral("/.config");
}

// QSettings splits a key at the slash into group and entry, so section "Port" and entry "Baud"
// become "Port/Baud", stored as Baud under [Port].
QString Key(LPCSTR section, LPCSTR entry)
{
    return GbkToUnicode(CString(section)) + u'/' + GbkToUnicode(CString(entry));
}

} // namespace

CString CWinApp::GetProfilePath() const
{
    // The empty path is the sign the other profile methods test for: reading then gives defaults
    // and writing fails.
    if (m_pszRegistryKey.IsEmpty())
        return CString();
    const QString folder = GbkToUnicode(m_pszRegistryKey).toLower();
    const QString file = GbkToUnicode(m_pszAppName).toLower() + QStringLiteral(".conf");
    return UnicodeToGbk(ConfigHome() + u'/' + folder + u'/' + file);
}

CWinApp::ProfileState CWinApp::GetProfileState(CString* reason) const
{
    const QString path = GbkToUnicode(GetProfilePath());
    if (path.isEmpty() || !QFileInfo::exists(path))
        return ProfileState::Absent;
    const QFileInfo info(path);
    // Stays null while every check passes. Parsing comes last, because a directory or an
    // unreadable file would fail there too and get a less exact reason.
    const char* why = nullptr;
    if (!info.isFile())
        why = "not a file";
    else if (!info.isReadable())
        why = "permission denied";
    else if (QSettings(path, QSettings::IniFormat).status() != QSettings::NoError)
        why = "not a settings file";
    if (why == nullptr)
        return ProfileState::Readable;
    if (reason != nullptr)
        *reason = why;
    return ProfileState::Unreadable;
}

CString CWinApp::GetProfileString(LPCSTR section, LPCSTR entry, LPCSTR defaultValue) const
{
    const CString fallback = defaultValue != nullptr ? defaultValue : "";
    if (GetProfileState() != ProfileState::Readable)
        return fallback;
    const QVariant value =
        QSettings(GbkToUnicode(GetProfilePath()), QSettings::IniFormat).value(Key(section, entry));
    // An invalid value means the entry is missing. An entry present with an empty text is valid
    // and comes back empty, not as the default.
    if (!value.isValid())
        return fallback;
    // An unquoted comma makes a list of the text in this form: the text is the whole of it.
    if (value.typeId() == QMetaType::QStringList)
        return UnicodeToGbk(value.toStringList().join(u','));
    return UnicodeToGbk(value.toString());
}

BOOL CWinApp::WriteProfileString(LPCSTR section, LPCSTR entry, LPCSTR value, CString* reason)
{
    const QString path = GbkToUnicode(GetProfilePath());
    if (path.isEmpty()) {
        if (reason != nullptr)
            *reason = "no settings store is named";
        return FALSE;
    }
    QSettings settings(path, QSettings::IniFormat);
    // Null and empty differ here: "" stores an entry with an empty text, while null removes the
    // entry.
    if (value != nullptr)
        settings.setValue(Key(section, entry), GbkToUnicode(CString(value)));
    else
        settings.remove(Key(section, entry));
    // Without this the change would reach the file only later, at the latest in the destructor,
    // and the status tested next could not tell whether the write had worked.
    settings.sync();
    if (settings.status() == QSettings::NoError)
        return TRUE;
    if (reason != nullptr)
        *reason = settings.status() == QSettings::AccessError ? "cannot be written" : "not a settings file";
    return FALSE;
}
