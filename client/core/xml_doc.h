// An MSXML DOM document ("Msxml2.DOMDocument") as the client uses it: a synchronous
// load without validation, external references or DTDs, elements found by name in document
// order anywhere in the tree, their text and attributes read and replaced, and a save.
// The client never creates elements or attributes: a missing one is a failure.
#pragma once
#include <string>
#include <vector>

struct IXMLDOMDocument;
struct IXMLDOMNode;

class XmlDoc {
public:
    XmlDoc();
    ~XmlDoc();
    XmlDoc(const XmlDoc&) = delete;
    XmlDoc& operator=(const XmlDoc&) = delete;

    // Creates the DOM object (COM must be initialised on this thread); false when
    // there is none.
    bool Create();
    bool IsCreated() const { return doc_ != nullptr; }
    // Loads a file by its wide path; true when the document parsed. keepLayout keeps
    // white space between elements, so that a file written back keeps its layout.
    bool Load(const std::wstring& path, bool keepLayout = false);
    // Saves the whole document, overwriting path.
    bool Save(const std::wstring& path);
    // The bytes Save would write; false when the document cannot be saved.
    bool SaveToBytes(std::vector<unsigned char>* out);

    // Number of elements of that name in the document.
    int Count(const std::wstring& name) const;
    // Text of element number index (document order) of that name; false when missing.
    bool Text(const std::wstring& name, std::wstring* text, int index = 0) const;
    bool SetText(const std::wstring& name, const std::wstring& text, int index = 0);
    // Attribute of element number index of that name; false when either is missing.
    bool Attribute(const std::wstring& name, const std::wstring& attr, std::wstring* value, int index = 0) const;
    bool SetAttribute(const std::wstring& name, const std::wstring& attr, const std::wstring& value, int index = 0);
    // Texts of every element of that name in document order (stops at an unreadable one).
    std::vector<std::wstring> AllTexts(const std::wstring& name) const;

private:
    IXMLDOMNode* Element(const std::wstring& name, int index) const;
    IXMLDOMNode* AttributeNode(const std::wstring& name, const std::wstring& attr, int index) const;
    IXMLDOMDocument* doc_ = nullptr;
};

// LoadXmlDocument: prepares doc and loads path; 1 on success, 0 on any failure.
int LoadXmlDocument(const std::wstring& path, XmlDoc& doc, bool keepLayout = false);
