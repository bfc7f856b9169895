/*
 * Wraps the MSXML document object for reading, changing and saving XML files. LoadXmlDocument
 * joins the two steps in their order, Create for the parser and Load for the file, and Load does
 * nothing without the parser. The single text and attribute calls find their node by element name
 * and position in document order through Element and AttributeNode, and changes stay in memory
 * until a save. COM must be running on the calling thread before Create and until the object is
 * destroyed.
 */
#include "xml_doc.h"

#include <msxml2.h>
#include <windows.h>

namespace {

// {2933BF81-7B36-11d2-B20E-00C04F983E60}: the mingw headers declare no uuid for it.
const IID kIID_IXMLDOMDocument = {0x2933bf81, 0x7b36, 0x11d2, {0xb2, 0x0e, 0x00, 0xc0, 0x4f, 0x98, 0x3e, 0x60}};
// {2933BF95-7B36-11d2-B20E-00C04F983E60}
const IID kIID_IXMLDOMDocument2 = {0x2933bf95, 0x7b36, 0x11d2, {0xb2, 0x0e, 0x00, 0xc0, 0x4f, 0x98, 0x3e, 0x60}};

// Owns one BSTR and frees it at the end of its scope; copying is barred because two owners would
// free the same string.
class Bstr {
public:
    explicit Bstr(const std::wstring& s) : b_(SysAllocStringLen(s.data(), UINT(s.size()))) {}
    Bstr() = default;
    ~Bstr() { SysFreeString(b_); }
    Bstr(const Bstr&) = delete;
    Bstr& operator=(const Bstr&) = delete;
    operator BSTR() const { return b_; }
    // For calls that fill in a string: use it on an empty Bstr, as an earlier string would be
    // overwritten without being freed.
    BSTR* out() { return &b_; }
    std::wstring str() const { return b_ ? std::wstring(b_, SysStringLen(b_)) : std::wstring(); }

private:
    BSTR b_ = nullptr;
};

// Gives back one COM reference at the end of the scope, whether p was filled by a call or taken
// over from Element. Copying one would release the same reference twice.
template <class T>
struct Releaser {
    T* p = nullptr;
    ~Releaser() {
        if (p) p->Release();
    }
};

}  // namespace

XmlDoc::XmlDoc() = default;

XmlDoc::~XmlDoc() {
    if (doc_) doc_->Release();
}

bool XmlDoc::Create() {
    if (doc_) return true;
    CLSID clsid;
    if (FAILED(CLSIDFromProgID(L"Msxml2.DOMDocument", &clsid))) return false;
    if (FAILED(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, kIID_IXMLDOMDocument,
                                reinterpret_cast<void**>(&doc_))))
        doc_ = nullptr;
    if (!doc_) return false;
    // No DTD at all: no entity expansion, no external subset.
    Releaser<IXMLDOMDocument2> doc2;
    // The result of setProperty is not needed, since Load turns down any document type the parser
    // lets through.
    if (SUCCEEDED(doc_->QueryInterface(kIID_IXMLDOMDocument2, reinterpret_cast<void**>(&doc2.p))) && doc2.p) {
        VARIANT on;
        VariantInit(&on);
        on.vt = VT_BOOL;
        on.boolVal = VARIANT_TRUE;
        Bstr name(L"ProhibitDTD");
        doc2.p->setProperty(name, on);
    }
    return true;
}

bool XmlDoc::Load(const std::wstring& path, bool keepLayout) {
    if (!doc_) return false;
    // Parsing must be finished when load returns, because the result and the tree are read right
    // after it.
    doc_->put_async(VARIANT_FALSE);
    doc_->put_preserveWhiteSpace(keepLayout ? VARIANT_TRUE : VARIANT_FALSE);
    doc_->put_validateOnParse(VARIANT_FALSE);
    doc_->put_resolveExternals(VARIANT_FALSE);
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_BSTR;
    v.bstrVal = SysAllocStringLen(path.data(), UINT(path.size()));
    VARIANT_BOOL ok = VARIANT_FALSE;
    HRESULT hr = doc_->load(v, &ok);
    VariantClear(&v);
    // A parse error can come back as a success code with ok false, so both are tested.
    if (FAILED(hr) || ok != VARIANT_TRUE) return false;
    // A parser that ignored the property still refuses the document.
    Releaser<IXMLDOMDocumentType> dtd;
    // Without a document type the call does not fail but leaves the pointer null, so the pointer
    // decides.
    if (SUCCEEDED(doc_->get_doctype(&dtd.p)) && dtd.p) return false;
    Releaser<IXMLDOMElement> root;
    return SUCCEEDED(doc_->get_documentElement(&root.p)) && root.p;
}

bool XmlDoc::Save(const std::wstring& path) {
    if (!doc_) return false;
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_BSTR;
    v.bstrVal = SysAllocStringLen(path.data(), UINT(path.size()));
    HRESULT hr = doc_->save(v);
    VariantClear(&v);
    return SUCCEEDED(hr);
}

bool XmlDoc::SaveToBytes(std::vector<unsigned char>* out) {
    if (!doc_) return false;
    IStream* stream = nullptr;
    if (FAILED(CreateStreamOnHGlobal(nullptr, TRUE, &stream))) return false;
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_UNKNOWN;
    v.punkVal = stream;  // borrowed: not released by VariantClear here
    bool ok = SUCCEEDED(doc_->save(v));
    STATSTG stat{};
    // The limit of 2^30 bytes, 1073741824, also keeps the size within the ULONG that Read takes.
    ok = ok && SUCCEEDED(stream->Stat(&stat, STATFLAG_NONAME)) && stat.cbSize.QuadPart < (1u << 30);
    if (ok) {
        out->resize(size_t(stat.cbSize.QuadPart));
        LARGE_INTEGER start{};
        ULONG got = 0;
        // Saving leaves the stream position at the end, so it is set back first. On a failure here
        // out is already resized and its content must not be used.
        ok = SUCCEEDED(stream->Seek(start, STREAM_SEEK_SET, nullptr)) &&
             (out->empty() || SUCCEEDED(stream->Read(out->data(), ULONG(out->size()), &got))) && got == out->size();
    }
    stream->Release();
    return ok;
}

int XmlDoc::Count(const std::wstring& name) const {
    if (!doc_) return 0;
    Releaser<IXMLDOMNodeList> list;
    Bstr tag(name);
    if (FAILED(doc_->getElementsByTagName(tag, &list.p)) || !list.p) return 0;
    long n = 0;
    list.p->get_length(&n);
    return int(n);
}

// The caller owns the returned reference. An index past the end is a success with a null node, so
// callers test the pointer and not an error code.
IXMLDOMNode* XmlDoc::Element(const std::wstring& name, int index) const {
    if (!doc_ || index < 0) return nullptr;
    Releaser<IXMLDOMNodeList> list;
    Bstr tag(name);
    if (FAILED(doc_->getElementsByTagName(tag, &list.p)) || !list.p) return nullptr;
    IXMLDOMNode* node = nullptr;
    if (FAILED(list.p->get_item(index, &node))) return nullptr;
    return node;
}

IXMLDOMNode* XmlDoc::AttributeNode(const std::wstring& name, const std::wstring& attr, int index) const {
    Releaser<IXMLDOMNode> el{Element(name, index)};
    if (!el.p) return nullptr;
    Releaser<IXMLDOMNamedNodeMap> attrs;
    if (FAILED(el.p->get_attributes(&attrs.p)) || !attrs.p) return nullptr;
    Bstr a(attr);
    IXMLDOMNode* node = nullptr;
    if (FAILED(attrs.p->getNamedItem(a, &node))) return nullptr;
    return node;
}

bool XmlDoc::Text(const std::wstring& name, std::wstring* text, int index) const {
    Releaser<IXMLDOMNode> el{Element(name, index)};
    if (!el.p) return false;
    Bstr b;
    if (FAILED(el.p->get_text(b.out()))) return false;
    *text = b.str();
    return true;
}

// Setting the text replaces all the element's content, child elements included.
bool XmlDoc::SetText(const std::wstring& name, const std::wstring& text, int index) {
    Releaser<IXMLDOMNode> el{Element(name, index)};
    if (!el.p) return false;
    Bstr b(text);
    return SUCCEEDED(el.p->put_text(b));
}

bool XmlDoc::Attribute(const std::wstring& name, const std::wstring& attr, std::wstring* value, int index) const {
    Releaser<IXMLDOMNode> node{AttributeNode(name, attr, index)};
    if (!node.p) return false;
    Bstr b;
    if (FAILED(node.p->get_text(b.out()))) return false;
    *value = b.str();
    return true;
}

bool XmlDoc::SetAttribute(const std::wstring& name, const std::wstring& attr, const std::wstring& value, int index) {
    Releaser<IXMLDOMNode> node{AttributeNode(name, attr, index)};
    if (!node.p) return false;  // never created here
    Bstr b(value);
    return SUCCEEDED(node.p->put_text(b));
}

std::vector<std::wstring> XmlDoc::AllTexts(const std::wstring& name) const {
    std::vector<std::wstring> texts;
    if (!doc_) return texts;
    Releaser<IXMLDOMNodeList> list;
    Bstr tag(name);
    if (FAILED(doc_->getElementsByTagName(tag, &list.p)) || !list.p) return texts;
    long n = 0;
    list.p->get_length(&n);
    for (long i = 0; i < n; ++i) {
        Releaser<IXMLDOMNode> node;
        Bstr b;
        // Stops at the first failure instead of skipping, so texts[i] is the text of element i for
        // as far as the list goes.
        if (FAILED(list.p->get_item(i, &node.p)) || !node.p || FAILED(node.p->get_text(b.out()))) break;
        texts.push_back(b.str());
    }
    return texts;
}

int LoadXmlDocument(const std::wstring& path, XmlDoc& doc, bool keepLayout) {
    return doc.Create() && doc.Load(path, keepLayout) ? 1 : 0;
}
