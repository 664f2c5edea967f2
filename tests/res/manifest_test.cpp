// The embedded manifest: well-formed XML whose only element is an empty version-1.0 assembly.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QXmlStreamReader>

#include "res/manifest.h"

namespace {

// Reads the manifest text as raw characters first and then as an XML token stream, counting start
// elements so that a nested or second element fails the test. The second test pins the resource's
// type, id and language.
TEST(Manifest, IsOneEmptyAssemblyElementInTheAssemblyNamespace)
{
    const std::string_view text = res::ManifestText();
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.find('\0'), std::string_view::npos);
    EXPECT_EQ(text.substr(0, 5), "<?xml"); // no byte-order mark

    // fromRawData does not copy: the reader works on the bytes behind text, which must stay valid
    // throughout the loop.
    QXmlStreamReader xml(QByteArray::fromRawData(text.data(), static_cast<qsizetype>(text.size())));
    int elements = 0;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            ++elements;
            EXPECT_EQ(xml.name(), u"assembly");
            EXPECT_EQ(xml.namespaceUri(), u"urn:schemas-microsoft-com:asm.v1");
            EXPECT_EQ(xml.attributes().value(QString(), QStringLiteral("manifestVersion")), u"1.0");
        } else if (xml.isCharacters()) {
            EXPECT_TRUE(xml.isWhitespace()) << xml.text().toString().toStdString();
        }
    }
    // atEnd() is also true after a parse error, so only this check tells malformed XML from a
    // finished document.
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    EXPECT_EQ(elements, 1);
}

TEST(Manifest, ResourceIdentity)
{
    EXPECT_EQ(res::kManifestResourceType, 24);
    EXPECT_EQ(res::kManifestId, 1);
    EXPECT_EQ(res::kManifestLanguage, 0x0409);
}

} // namespace
