// SPDX-License-Identifier: MIT
// What makes a document archival (PDF/A-2b, PDF/A-3b with attached files): the XMP metadata
// (the same statements as the document information, the parts of PDF/A and PDF/UA it keeps),
// the sRGB output intent with its ICC profile (made here from the colour space's published
// numbers), and the attached files as associated files of the document.
#include "printing/pdfinternal.h"
#include "printing/pdfsyntax.h"
#include "printing/pdfwriter.h"

#include <QtEndian>
#include <algorithm>
#include <cmath>
#include <functional>

namespace colvane {

namespace {

// Text as XML character data: markup characters escaped, characters XML cannot hold left out.
QString xmlText(const QString& text)
{
    QString out;
    out.reserve(text.size());
    // Works on UTF-16 units, so both halves of a surrogate pair pass through unchanged. Quotation
    // marks are not escaped: the result fits between tags, as "R&D <x>" becomes "R&amp;D
    // &lt;x&gt;", but not inside an attribute value.
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u == '&')
            out += QLatin1String("&amp;");
        else if (u == '<')
            out += QLatin1String("&lt;");
        else if (u == '>')
            out += QLatin1String("&gt;");
        else if (u < 0x20 && u != '\t' && u != '\n' && u != '\r')
            continue;
        else if (u == 0xFFFE || u == 0xFFFF)
            continue;
        else
            out += c;
    }
    return out;
}

// The XMP form of a date ("2026-12-17T09:05:07+01:00"), to the second as the PDF date.
QString xmpDate(const QDateTime& time)
{
    // Pins the time to its own UTC offset, so the clock time printed here and the offset appended
    // below come from the same value.
    const QDateTime t = time.toOffsetFromUtc(time.offsetFromUtc());
    QString s = t.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
    const int offset = t.offsetFromUtc();
    if (offset == 0)
        return s + QLatin1Char('Z');
    // The sign is taken off before dividing and written once in front: an offset of -5400 seconds
    // gives 90 minutes and so "-01:30".
    const int minutes = std::abs(offset) / 60;
    return s + (offset < 0 ? QLatin1Char('-') : QLatin1Char('+')) +
           QStringLiteral("%1:%2")
               .arg(minutes / 60, 2, 10, QLatin1Char('0'))
               .arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

// An ICC version 2 display profile of sRGB (IEC 61966-2-1): the D50-adapted primaries and the
// white point as the colour space publishes them, the transfer curve sampled at 1024 points.
QByteArray srgbProfile()
{
    // One buffer serves every helper below: part() clears it for each tag's body, and the finished
    // profile is assembled in it at the end.
    QByteArray b;
    const auto u32 = [&](quint32 v) {
        char x[4];
        qToBigEndian(v, x);
        b.append(x, 4);
    };
    const auto u16 = [&](quint16 v) {
        char x[2];
        qToBigEndian(v, x);
        b.append(x, 2);
    };
    // The parameter type accepts only four-character literals (four characters and the closing
    // NUL); the NUL is not written.
    const auto sig = [&](const char(&s)[5]) { b.append(s, 4); };
    // ICC's signed 16.16 fixed-point number: 1.0 is stored as 65536 and 0.9642 as 63190,
    // big-endian like every number in the profile.
    const auto s15 = [&](double v) { u32(quint32(qint32(std::lround(v * 65536.0)))); };
    // ICC wants tag data to start on four-byte boundaries. The first body starts at a multiple of
    // four, so filling up each body keeps all the later ones aligned.
    const auto pad = [&] {
        while (b.size() % 4)
            b.append('\0');
    };

    // Tags refer to a body by index instead of owning it, so several tags can point to the same
    // bytes.
    struct Tag
    {
        const char* sig;
        int data; // index into the data parts
    };
    // Data parts, each a tag's body.
    QList<QByteArray> parts;
    // Runs `write` against the emptied shared buffer and returns the index of the stored body.
    // Calls must not be nested, since an inner one would clear what the outer one has written.
    const auto part = [&](const std::function<void()>& write) {
        b.clear();
        write();
        pad();
        parts.append(b);
        return int(parts.size() - 1);
    };
    const QByteArray name = "sRGB IEC61966-2.1";
    const int desc = part([&] {
        sig("desc");
        u32(0);
        // The length counts the closing NUL: 17 characters of name give 18.
        u32(quint32(name.size() + 1));
        b.append(name).append('\0');
        u32(0); // no Unicode description
        u32(0);
        u16(0); // no ScriptCode description
        b.append('\0');
        // This field has a fixed length and is present even though the description is empty. The
        // body comes to 108 bytes, which needs no padding.
        b.append(QByteArray(67, '\0'));
    });
    const int cprt = part([&] {
        sig("text");
        u32(0);
        b.append("No copyright, use freely").append('\0');
    });
    // Each call stores a body of its own: signature, reserved zero and three numbers, 20 bytes in
    // all.
    const auto xyz = [&](double x, double y, double z) {
        return part([&] {
            sig("XYZ ");
            u32(0);
            s15(x);
            s15(y);
            s15(z);
        });
    };
    const int wtpt = xyz(0.9642, 1.0, 0.8249);
    // The Y values of the three primaries add up to 1.0, the white point's Y, so full red, green
    // and blue together give white. Changing one of them alone would tint every neutral colour.
    const int rxyz = xyz(0.4360747, 0.2225045, 0.0139322);
    const int gxyz = xyz(0.3850649, 0.7168786, 0.0971045);
    const int bxyz = xyz(0.1430804, 0.0606169, 0.7141733);
    const int trc = part([&] {
        sig("curv");
        u32(0);
        constexpr int Points = 1024;
        u32(Points);
        for (int i = 0; i < Points; ++i) {
            // Dividing by Points - 1 makes the last sample exactly 1.0, so the table runs from 0
            // to 65535.
            const double v = double(i) / (Points - 1);
            // sRGB is a straight line near black and a power curve above it. Sample 41 is v =
            // 0.0401, still on the line, and is stored as 203; sample 42 is v = 0.0411 and already
            // takes the power branch.
            const double linear = v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
            u16(quint16(std::lround(linear * 65535.0)));
        }
    });
    // The three channels have the same transfer curve, so their tags share one body and the 2060
    // bytes are stored once.
    const Tag tags[] = {{"desc", desc}, {"cprt", cprt}, {"wtpt", wtpt},
                        {"rXYZ", rxyz}, {"gXYZ", gxyz}, {"bXYZ", bxyz},
                        {"rTRC", trc},  {"gTRC", trc},  {"bTRC", trc}};
    constexpr int TagCount = int(sizeof tags / sizeof tags[0]);
    QList<quint32> offsets;
    // Offsets count from the start of the profile: the 128-byte header, the tag count and 12 bytes
    // for each table entry. With nine tags the first body starts at 240.
    quint32 at = 128 + 4 + 12 * TagCount;
    for (const QByteArray& p : std::as_const(parts)) {
        offsets.append(at);
        at += quint32(p.size());
    }
    // The header begins with the length of the whole profile, which is why all the bodies are
    // built before it: here 2524 bytes.
    const quint32 size = at;

    b.clear();
    u32(size);
    u32(0);          // preferred colour management module: none
    u32(0x02100000); // version 2.1
    sig("mntr");
    sig("RGB ");
    sig("XYZ ");
    for (const quint16 v : {2024, 1, 1, 0, 0, 0}) // when the profile was made
        u16(v);
    sig("acsp");
    u32(0); // platform
    u32(0); // flags
    u32(0); // manufacturer
    u32(0); // model
    u32(0); // attributes
    u32(0);
    u32(0); // rendering intent: perceptual
    s15(0.9642);
    s15(1.0);
    s15(0.8249);
    u32(0); // creator
    // Fills the header up to its fixed 128 bytes. The fields above take 84, leaving 44 zeros; a
    // field added above shortens the fill and leaves the offsets valid.
    b.append(QByteArray(128 - b.size(), '\0'));
    u32(TagCount);
    for (const Tag& tag : tags) {
        b.append(tag.sig, 4);
        u32(offsets.at(tag.data));
        u32(quint32(parts.at(tag.data).size()));
    }
    for (const QByteArray& p : std::as_const(parts))
        b.append(p);
    return b;
}

} // namespace

// Builds the packet as one string and returns the number of its stream object for the caller to
// refer to. Each piece has its single %1 filled before it is appended, so a title that itself
// contains "%1" is not taken for a placeholder by a later arg().
int PdfDocumentWriter::writeMetadata()
{
    // PDF/A-2 admits only attachments that are PDF/A themselves, while PDF/A-3 admits files of any
    // format, so one attachment is enough to change the part claimed.
    const bool attached = !m_info.attachments.isEmpty();
    QString x;
    // U+FEFF becomes the UTF-8 byte order mark when the text is encoded below; a reader scanning
    // for the packet can tell the encoding from it.
    x += QStringLiteral("<?xpacket begin=\"\uFEFF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
                        "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">\n"
                        "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n");
    x += QStringLiteral("<rdf:Description rdf:about=\"\" "
                        "xmlns:pdfaid=\"http://www.aiim.org/pdfa/ns/id/\">\n"
                        "<pdfaid:part>%1</pdfaid:part>\n"
                        "<pdfaid:conformance>B</pdfaid:conformance>\n"
                        "</rdf:Description>\n")
             .arg(attached ? 3 : 2);
    // PDF/UA is claimed only for a tagged document, since it requires the structure tree.
    if (m_info.tagged)
        x += QStringLiteral(
            "<rdf:Description rdf:about=\"\" xmlns:pdfuaid=\"http://www.aiim.org/pdfua/ns/id/\">\n"
            "<pdfuaid:part>1</pdfuaid:part>\n"
            "</rdf:Description>\n"
            // The PDF/UA identification is no schema PDF/A knows: it is declared.
            "<rdf:Description rdf:about=\"\" "
            "xmlns:pdfaExtension=\"http://www.aiim.org/pdfa/ns/extension/\" "
            "xmlns:pdfaSchema=\"http://www.aiim.org/pdfa/ns/schema#\" "
            "xmlns:pdfaProperty=\"http://www.aiim.org/pdfa/ns/property#\">\n"
            "<pdfaExtension:schemas><rdf:Bag><rdf:li rdf:parseType=\"Resource\">\n"
            "<pdfaSchema:schema>PDF/UA Universal Accessibility Schema</pdfaSchema:schema>\n"
            "<pdfaSchema:namespaceURI>http://www.aiim.org/pdfua/ns/id/</pdfaSchema:namespaceURI>\n"
            "<pdfaSchema:prefix>pdfuaid</pdfaSchema:prefix>\n"
            "<pdfaSchema:property><rdf:Seq><rdf:li rdf:parseType=\"Resource\">\n"
            "<pdfaProperty:name>part</pdfaProperty:name>\n"
            "<pdfaProperty:valueType>Integer</pdfaProperty:valueType>\n"
            "<pdfaProperty:category>internal</pdfaProperty:category>\n"
            "<pdfaProperty:description>Indicates, which part of ISO 14289 standard is "
            "followed</pdfaProperty:description>\n"
            "</rdf:li></rdf:Seq></pdfaSchema:property>\n"
            "</rdf:li></rdf:Bag></pdfaExtension:schemas>\n"
            "</rdf:Description>\n");
    // The same statements as the document information (writeInformation).
    x += QStringLiteral("<rdf:Description rdf:about=\"\" "
                        "xmlns:dc=\"http://purl.org/dc/elements/1.1/\">\n"
                        "<dc:format>application/pdf</dc:format>\n"
                        "<dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">%1</rdf:li></rdf:Alt>"
                        "</dc:title>\n")
             .arg(xmlText(m_info.title));
    // Optional statements are left out when empty instead of being written as empty elements. The
    // description element opened above is still open here and is closed by the piece that starts
    // the producer block. The author is one list entry, whatever names the text holds.
    if (!m_info.author.isEmpty())
        x += QStringLiteral("<dc:creator><rdf:Seq><rdf:li>%1</rdf:li></rdf:Seq></dc:creator>\n")
                 .arg(xmlText(m_info.author));
    if (!m_info.subject.isEmpty())
        x += QStringLiteral("<dc:description><rdf:Alt><rdf:li xml:lang=\"x-default\">%1</rdf:li>"
                            "</rdf:Alt></dc:description>\n")
                 .arg(xmlText(m_info.subject));
    x += QStringLiteral(
             "</rdf:Description>\n"
             "<rdf:Description rdf:about=\"\" xmlns:pdf=\"http://ns.adobe.com/pdf/1.3/\">\n"
             "<pdf:Producer>%1</pdf:Producer>\n")
             .arg(xmlText(m_info.creator));
    if (!m_info.keywords.isEmpty())
        x += QStringLiteral("<pdf:Keywords>%1</pdf:Keywords>\n").arg(xmlText(m_info.keywords));
    x += QStringLiteral(
             "</rdf:Description>\n"
             "<rdf:Description rdf:about=\"\" xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\">\n"
             "<xmp:CreatorTool>%1</xmp:CreatorTool>\n")
             .arg(xmlText(m_info.creator));
    // Without a valid time there are no dates at all; otherwise the three carry the same string,
    // since the document is created and last changed in one go.
    if (m_info.creationTime.isValid()) {
        const QString date = xmpDate(m_info.creationTime);
        x += QStringLiteral("<xmp:CreateDate>%1</xmp:CreateDate>\n"
                            "<xmp:ModifyDate>%1</xmp:ModifyDate>\n"
                            "<xmp:MetadataDate>%1</xmp:MetadataDate>\n")
                 .arg(date);
    }
    x += QStringLiteral("</rdf:Description>\n</rdf:RDF>\n</x:xmpmeta>\n<?xpacket end=\"w\"?>");
    const QByteArray xml = x.toUtf8();
    const int object = m_file->reserve();
    // Not compressed: archives read the metadata of a file without a PDF reader.
    m_file->beginStream(object).key("Type").name("Metadata").key("Subtype").name("XML");
    m_file->endStream(xml);
    return object;
}

// Writes two objects, the profile stream and then the intent that refers to it, and returns the
// number of the intent.
int PdfDocumentWriter::writeOutputIntent()
{
    const QByteArray profile = pdfinternal::deflateBytes(srgbProfile());
    const int profileObject = m_file->reserve();
    // N is the number of colour components and must match the RGB colour space named in the
    // profile's header.
    m_file->beginStream(profileObject).key("N").integer(3).key("Filter").name("FlateDecode");
    m_file->endStream(profile);
    const int intent = m_file->reserve();
    // A plain dictionary may go into an object stream; the profile may not, as PDF allows no
    // stream inside another.
    m_file->beginPacked(intent)
        .beginDict()
        .key("Type")
        .name("OutputIntent")
        .key("S")
        .name("GTS_PDFA1")
        .key("OutputConditionIdentifier")
        .textString(u"sRGB IEC61966-2.1")
        .key("Info")
        .textString(u"sRGB IEC61966-2.1")
        .key("DestOutputProfile")
        .ref(profileObject)
        .endDict();
    m_file->endPacked();
    return intent;
}

// Writes for each file its data stream and a file specification, then one name tree over them all.
// Returns the specifications in the order of the attachments and puts the tree's object number
// into `namesObject`, which must not be null. With no attachments the tree is still written, with
// an empty array.
QList<int> PdfDocumentWriter::writeAttachments(int* namesObject)
{
    QList<int> specs;
    QList<QPair<QString, int>> names;
    for (const PdfAttachment& a : std::as_const(m_info.attachments)) {
        const int stream = m_file->reserve();
        // The stream's dictionary stays open across the next statements, and so does Params inside
        // it. Size is the length of the file itself, not of the compressed bytes.
        pdf::Syntax& s = m_file->beginStream(stream)
                             .key("Type")
                             .name("EmbeddedFile")
                             .key("Subtype")
                             .name(a.mimeType)
                             .key("Params")
                             .beginDict()
                             .key("Size")
                             .integer(a.data.size());
        // Has to come before Params is closed; a file without a valid time simply has no ModDate.
        if (a.modified.isValid())
            s.key("ModDate").textString(QString::fromLatin1(pdfDate(a.modified)));
        s.endDict().key("Filter").name("FlateDecode");
        m_file->endStream(pdfinternal::deflateBytes(a.data));
        const int spec = m_file->reserve();
        // Both file name entries refer to the same stream, so the data is stored once. PDF/A-3
        // requires AFRelationship, which tells whether the file is the document's content in
        // another form or data that goes with it.
        m_file->beginObject(spec)
            .beginDict()
            .key("Type")
            .name("Filespec")
            .key("F")
            .textString(a.name)
            .key("UF")
            .textString(a.name)
            .key("Desc")
            .textString(a.alternative ? u"The document's data in another form"
                                      : u"A file the document carries")
            .key("AFRelationship")
            .name(a.alternative ? "Alternative" : "Data")
            .key("EF")
            .beginDict()
            .key("F")
            .ref(stream)
            .key("UF")
            .ref(stream)
            .endDict()
            .endDict();
        m_file->endObject();
        specs.append(spec);
        names.append({a.name, spec});
    }
    // The name tree's keys in the order of their bytes.
    std::stable_sort(names.begin(), names.end(), [](const auto& a, const auto& b) {
        // Compares the encoded strings, since readers search the tree by the stored bytes and
        // QString's own order could differ. The stable sort keeps files of one name in the order
        // they were attached.
        return pdfTextString(a.first) < pdfTextString(b.first);
    });
    *namesObject = m_file->reserve();
    pdf::Syntax& o = m_file->beginObject(*namesObject).beginDict().key("Names").beginArray();
    QString previous;
    for (qsizetype i = 0; i < names.size(); ++i) {
        // Two files of one name: the tree holds each under a name of its own.
        QString key = names.at(i).first;
        // The number is the position in the sorted list, not a count of the duplicates: "a.xml"
        // followed by two files "b.xml" gives "b.xml" and "b.xml (3)". Only the tree's key
        // changes; the file specification keeps the real name.
        if (i > 0 && key == previous)
            key += QStringLiteral(" (%1)").arg(i + 1);
        // Remembers the name without its suffix, so that a third file of the same name is
        // recognised too.
        previous = names.at(i).first;
        o.textString(key).ref(names.at(i).second);
    }
    o.endArray().endDict();
    m_file->endObject();
    return specs;
}

} // namespace colvane
