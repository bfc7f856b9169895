// Template collections: CArray (a growable array), CList (a doubly linked list
// walked by POSITION), CMap (a hash map walked by POSITION) and the typed
// pointer wrappers CTypedPtrArray, CTypedPtrList and CTypedPtrMap.
#pragma once
#include <windows.h>

#include <new>
#include <utility>
#include <vector>

#include "afxobj.h"
#include "afxstr.h"

// Growable array over std::vector with the framework's index-based members.
template <class TYPE, class ARG_TYPE = const TYPE&>
class CArray : public CObject {
public:
    CArray() = default;

    INT_PTR GetSize() const { return INT_PTR(m_data.size()); }
    INT_PTR GetCount() const { return INT_PTR(m_data.size()); }
    BOOL IsEmpty() const { return m_data.empty(); }
    // An empty array gives -1, so a loop that runs while i <= GetUpperBound() makes no pass.
    INT_PTR GetUpperBound() const { return INT_PTR(m_data.size()) - 1; }
    // Growing adds value-initialised elements (zero for numbers and pointers) and shrinking
    // destroys the tail. Either way, pointers from GetData or begin may no longer be valid.
    void SetSize(INT_PTR nNewSize, INT_PTR nGrowBy = -1) {
        if (nNewSize < 0) AfxThrowInvalidArgException();
        m_data.resize(size_t(nNewSize));
    }
    // RemoveAll keeps the vector's capacity, so calling this afterwards is how the memory is asked
    // back; shrink_to_fit is only a request.
    void FreeExtra() { m_data.shrink_to_fit(); }
    void RemoveAll() { m_data.clear(); }

    // Check runs before vector::at, so a bad index raises the framework's exception instead of
    // std::out_of_range.
    const TYPE& GetAt(INT_PTR i) const { return m_data.at(Check(i)); }
    TYPE& GetAt(INT_PTR i) { return m_data.at(Check(i)); }
    void SetAt(INT_PTR i, ARG_TYPE e) { m_data.at(Check(i)) = e; }
    const TYPE& ElementAt(INT_PTR i) const { return m_data.at(Check(i)); }
    TYPE& ElementAt(INT_PTR i) { return m_data.at(Check(i)); }
    const TYPE* GetData() const { return m_data.empty() ? nullptr : m_data.data(); }
    TYPE* GetData() { return m_data.empty() ? nullptr : m_data.data(); }
    const TYPE& operator[](INT_PTR i) const { return GetAt(i); }
    TYPE& operator[](INT_PTR i) { return ElementAt(i); }

    // Writing past the end fills the gap with value-initialised elements: with size 2,
    // SetAtGrow(5, e) makes the size 6, leaves 2 to 4 at their default and stores e at 5.
    void SetAtGrow(INT_PTR i, ARG_TYPE e) {
        if (i < 0) AfxThrowInvalidArgException();
        if (size_t(i) >= m_data.size()) m_data.resize(size_t(i) + 1);
        m_data[size_t(i)] = e;
    }
    INT_PTR Add(ARG_TYPE e) { m_data.push_back(e); return INT_PTR(m_data.size()) - 1; }
    // Returns the index at which the first appended element lands, which is the old size.
    INT_PTR Append(const CArray& src) {
        INT_PTR old = GetSize();
        // vector::insert must not be given iterators into the vector it is growing, so appending
        // an array to itself goes through a temporary copy.
        if (&src == this) {
            std::vector<TYPE> copy(src.m_data);
            m_data.insert(m_data.end(), copy.begin(), copy.end());
        } else {
            m_data.insert(m_data.end(), src.m_data.begin(), src.m_data.end());
        }
        return old;
    }
    void Copy(const CArray& src) { if (&src != this) m_data = src.m_data; }

    void InsertAt(INT_PTR i, ARG_TYPE e, INT_PTR nCount = 1) {
        if (i < 0 || nCount < 0) AfxThrowInvalidArgException();
        // e may refer to an element of this array, and the resize below could reallocate the
        // storage under it, so its value is taken first.
        TYPE value(e);
        // An index past the end pads first: with size 2 and i = 5, elements 2 to 4 get default
        // values and the insertion then starts at 5.
        if (size_t(i) > m_data.size()) m_data.resize(size_t(i));
        m_data.insert(m_data.begin() + i, size_t(nCount), value);
    }
    void InsertAt(INT_PTR nStart, const CArray* pNew) {
        if (nStart < 0 || !pNew) AfxThrowInvalidArgException();
        // The copy allows pNew to be this very array, whose storage the resize and insert change.
        std::vector<TYPE> copy(pNew->m_data);
        if (size_t(nStart) > m_data.size()) m_data.resize(size_t(nStart));
        m_data.insert(m_data.begin() + nStart, copy.begin(), copy.end());
    }
    void RemoveAt(INT_PTR i, INT_PTR nCount = 1) {
        // Both numbers are known to be non-negative before they are added as size_t, so the sum
        // cannot wrap. Removing 0 elements at i == size passes and does nothing.
        if (i < 0 || nCount < 0 || size_t(i) + size_t(nCount) > m_data.size()) AfxThrowInvalidArgException();
        m_data.erase(m_data.begin() + i, m_data.begin() + i + nCount);
    }

    // Plain iteration for range-for loops.
    TYPE* begin() { return m_data.data(); }
    TYPE* end() { return m_data.data() + m_data.size(); }
    const TYPE* begin() const { return m_data.data(); }
    const TYPE* end() const { return m_data.data() + m_data.size(); }

private:
    // Negative indexes are rejected before the cast, which would otherwise turn them into huge
    // unsigned values.
    size_t Check(INT_PTR i) const {
        if (i < 0 || size_t(i) >= m_data.size()) AfxThrowInvalidArgException();
        return size_t(i);
    }
    std::vector<TYPE> m_data;
};

// Doubly linked list; a POSITION is a node.
template <class TYPE, class ARG_TYPE = const TYPE&>
class CList : public CObject {
    // The member order matters: AddHead, AddTail and the Insert methods fill a node by position,
    // as two null links followed by the data.
    struct CNode {
        CNode* pNext;
        CNode* pPrev;
        TYPE data;
    };

public:
    CList() = default;
    explicit CList(INT_PTR /*nBlockSize*/) {}
    ~CList() override { RemoveAll(); }

    INT_PTR GetCount() const { return m_nCount; }
    INT_PTR GetSize() const { return m_nCount; }
    BOOL IsEmpty() const { return m_nCount == 0; }

    // Throws on an empty list, through Head(); test IsEmpty first.
    TYPE& GetHead() { return Head()->data; }
    const TYPE& GetHead() const { return Head()->data; }
    TYPE& GetTail() { return Tail()->data; }
    const TYPE& GetTail() const { return Tail()->data; }

    TYPE RemoveHead() {
        CNode* n = Head();
        // The value is moved out before Unlink deletes the node that holds it.
        TYPE v(std::move(n->data));
        Unlink(n);
        return v;
    }
    TYPE RemoveTail() {
        CNode* n = Tail();
        TYPE v(std::move(n->data));
        Unlink(n);
        return v;
    }
    // On an empty list both neighbours are null, so Link makes the new node head and tail at once.
    POSITION AddHead(ARG_TYPE e) { return Pos(Link(new CNode{nullptr, nullptr, TYPE(e)}, nullptr, m_pHead)); }
    POSITION AddTail(ARG_TYPE e) { return Pos(Link(new CNode{nullptr, nullptr, TYPE(e)}, m_pTail, nullptr)); }
    void AddHead(CList* pNewList) {
        if (!pNewList) return;
        // Walking the source from its tail keeps its order: putting [1, 2] before [3] adds 2, then
        // 1, and gives [1, 2, 3].
        for (CNode* n = pNewList->m_pTail; n; n = n->pPrev) AddHead(n->data);
    }
    void AddTail(CList* pNewList) {
        if (!pNewList) return;
        // The end is fixed before anything is added. If pNewList is this list, the loop would
        // otherwise keep meeting the nodes it has just appended.
        CNode* last = pNewList->m_pTail;
        for (CNode* n = pNewList->m_pHead; n; n = n->pNext) {
            AddTail(n->data);
            if (n == last) break;
        }
    }
    void RemoveAll() {
        for (CNode* n = m_pHead; n;) {
            CNode* next = n->pNext;
            delete n;
            n = next;
        }
        m_pHead = m_pTail = nullptr;
        m_nCount = 0;
    }

    POSITION GetHeadPosition() const { return Pos(m_pHead); }
    POSITION GetTailPosition() const { return Pos(m_pTail); }
    // Returns the element at rPos and moves rPos on, to null after the tail, so loops run while
    // the position is non-null. As rPos has already left the node, a caller that kept the old
    // position may pass it to RemoveAt and carry on. A null rPos throws.
    TYPE& GetNext(POSITION& rPos) {
        CNode* n = Node(rPos);
        rPos = Pos(n->pNext);
        return n->data;
    }
    const TYPE& GetNext(POSITION& rPos) const {
        CNode* n = Node(rPos);
        rPos = Pos(n->pNext);
        return n->data;
    }
    TYPE& GetPrev(POSITION& rPos) {
        CNode* n = Node(rPos);
        rPos = Pos(n->pPrev);
        return n->data;
    }
    const TYPE& GetPrev(POSITION& rPos) const {
        CNode* n = Node(rPos);
        rPos = Pos(n->pPrev);
        return n->data;
    }
    TYPE& GetAt(POSITION pos) { return Node(pos)->data; }
    const TYPE& GetAt(POSITION pos) const { return Node(pos)->data; }
    void SetAt(POSITION pos, ARG_TYPE e) { Node(pos)->data = e; }
    // Frees the node, so pos must not be used again; positions of other elements stay valid.
    void RemoveAt(POSITION pos) { Unlink(Node(pos)); }
    POSITION InsertBefore(POSITION pos, ARG_TYPE e) {
        // A null position means the front of the list here, and the end of it in InsertAfter.
        if (!pos) return AddHead(e);
        CNode* at = Node(pos);
        return Pos(Link(new CNode{nullptr, nullptr, TYPE(e)}, at->pPrev, at));
    }
    POSITION InsertAfter(POSITION pos, ARG_TYPE e) {
        if (!pos) return AddTail(e);
        CNode* at = Node(pos);
        return Pos(Link(new CNode{nullptr, nullptr, TYPE(e)}, at, at->pNext));
    }
    // The search starts behind startAfter, so passing the previous result back finds the next
    // duplicate. It is linear and needs TYPE to support ==.
    POSITION Find(ARG_TYPE searchValue, POSITION startAfter = nullptr) const {
        CNode* n = startAfter ? Node(startAfter)->pNext : m_pHead;
        for (; n; n = n->pNext)
            if (n->data == searchValue) return Pos(n);
        return nullptr;
    }
    // Walks from the head, so the cost grows with nIndex; an index out of range gives null instead
    // of throwing.
    POSITION FindIndex(INT_PTR nIndex) const {
        if (nIndex < 0 || nIndex >= m_nCount) return nullptr;
        CNode* n = m_pHead;
        while (nIndex--) n = n->pNext;
        return Pos(n);
    }

private:
    static POSITION Pos(CNode* n) { return reinterpret_cast<POSITION>(n); }
    // Only null is detected. A position from another list, or one whose node was removed, is not
    // recognised, so callers must keep positions matched to their list.
    static CNode* Node(POSITION p) {
        if (!p) AfxThrowInvalidArgException();
        return reinterpret_cast<CNode*>(p);
    }
    CNode* Head() const {
        if (!m_pHead) AfxThrowInvalidArgException();
        return m_pHead;
    }
    CNode* Tail() const {
        if (!m_pTail) AfxThrowInvalidArgException();
        return m_pTail;
    }
    // Sets all four links around n. A missing neighbour means n is at that end, so the head or
    // tail pointer is updated instead. prev and next must be adjacent nodes of this list, or null
    // at an end.
    CNode* Link(CNode* n, CNode* prev, CNode* next) {
        n->pPrev = prev;
        n->pNext = next;
        if (prev) prev->pNext = n; else m_pHead = n;
        if (next) next->pPrev = n; else m_pTail = n;
        ++m_nCount;
        return n;
    }
    void Unlink(CNode* n) {
        if (n->pPrev) n->pPrev->pNext = n->pNext; else m_pHead = n->pNext;
        if (n->pNext) n->pNext->pPrev = n->pPrev; else m_pTail = n->pPrev;
        --m_nCount;
        delete n;
    }

    // Head and tail are both null exactly when the count is 0; Link, Unlink and RemoveAll keep the
    // three in step.
    CNode* m_pHead = nullptr;
    CNode* m_pTail = nullptr;
    INT_PTR m_nCount = 0;
};

// Hash of a map key; integers and pointers hash by value, strings by content.
template <class ARG_KEY>
inline UINT AFXAPI HashKey(ARG_KEY key) {
    // Aligned pointers have zero low bits, so higher bits are folded in to spread them over the
    // buckets: 0x120 gives 0x12 ^ 0x120 = 0x132.
    return UINT((ULONG_PTR(key) >> 4) ^ ULONG_PTR(key));
}
// Each step computes h * 33 + character, wrapping at the width of UINT: "ab" gives 97 * 33 + 98 =
// 3299. A null pointer hashes to 0, like an empty string.
template <>
inline UINT AFXAPI HashKey<LPCWSTR>(LPCWSTR key) {
    UINT h = 0;
    if (key)
        while (*key) h = (h << 5) + h + UINT(*key++);
    return h;
}
// Both CString forms use the wide-string hash, so equal text gets the same hash whichever of these
// types ARG_KEY is. CMap relies on that: keys that compare equal must hash equally.
template <>
inline UINT AFXAPI HashKey<const CString&>(const CString& key) { return HashKey<LPCWSTR>(key.GetString()); }
template <>
inline UINT AFXAPI HashKey<CString>(CString key) { return HashKey<LPCWSTR>(key.GetString()); }

// Hash map with chained buckets; a POSITION is an association.
template <class KEY, class ARG_KEY, class VALUE, class ARG_VALUE>
class CMap : public CObject {
public:
    // The key is const because changing it in place would leave the association in the bucket of
    // its old hash; the value may be edited freely.
    struct CPair {
        const KEY key;
        VALUE value;
    };

private:
    struct CAssoc : CPair {
        // VALUE() value-initialises, so a new entry starts at zero or null for numbers and
        // pointers. The full hash is kept so that Rehash and After need not compute it again.
        CAssoc(ARG_KEY k, UINT h) : CPair{KEY(k), VALUE()}, nHash(h) {}
        CAssoc* pNext = nullptr;
        UINT nHash;
    };

public:
    typedef KEY BaseKey;
    typedef VALUE BaseValue;
    explicit CMap(INT_PTR /*nBlockSize*/ = 10) {}
    ~CMap() override { RemoveAll(); }

    INT_PTR GetCount() const { return m_nCount; }
    INT_PTR GetSize() const { return m_nCount; }
    BOOL IsEmpty() const { return m_nCount == 0; }
    UINT GetHashTableSize() const { return UINT(m_buckets.size()); }
    // May be called on a filled map, as Rehash carries the entries over; a size of 0 is ignored.
    void InitHashTable(UINT nHashSize, BOOL = TRUE) {
        if (nHashSize > 0) Rehash(nHashSize);
    }

    // On a miss rValue is left untouched.
    BOOL Lookup(ARG_KEY key, VALUE& rValue) const {
        CAssoc* a = Find(key);
        if (!a) return FALSE;
        rValue = a->value;
        return TRUE;
    }
    const CPair* PLookup(ARG_KEY key) const { return Find(key); }
    CPair* PLookup(ARG_KEY key) { return Find(key); }
    // A missing key is inserted with a default value, even when the caller only reads; use Lookup
    // or PLookup to test for presence.
    VALUE& operator[](ARG_KEY key) {
        if (CAssoc* a = Find(key)) return a->value;
        // The table is first allocated here unless InitHashTable has done it, and the modulo below
        // needs at least one bucket.
        if (m_buckets.empty()) m_buckets.assign(17, nullptr);
        UINT h = HashKey<ARG_KEY>(key);
        CAssoc* a = new CAssoc(key, h);
        // head refers into m_buckets, so the new entry must be linked before Rehash replaces that
        // vector.
        CAssoc*& head = m_buckets[h % m_buckets.size()];
        a->pNext = head;
        head = a;
        ++m_nCount;
        // Grows once chains average more than two entries: with 17 buckets the 35th entry triggers
        // a rehash to 35. The reference returned below survives it because entries are relinked,
        // not copied.
        if (size_t(m_nCount) > 2 * m_buckets.size()) Rehash(2 * m_buckets.size() + 1);
        return a->value;
    }
    void SetAt(ARG_KEY key, ARG_VALUE newValue) { (*this)[key] = newValue; }
    BOOL RemoveKey(ARG_KEY key) {
        if (m_buckets.empty()) return FALSE;
        UINT h = HashKey<ARG_KEY>(key);
        // pp addresses the link that leads to the current entry, either the bucket head or a
        // predecessor's pNext, so unlinking needs no special case for the first one.
        for (CAssoc** pp = &m_buckets[h % m_buckets.size()]; *pp; pp = &(*pp)->pNext) {
            if ((*pp)->nHash == h && (*pp)->key == key) {
                CAssoc* a = *pp;
                *pp = a->pNext;
                delete a;
                --m_nCount;
                return TRUE;
            }
        }
        return FALSE;
    }
    void RemoveAll() {
        // head is a reference, so the inner loop leaves each bucket null while the table keeps its
        // size for reuse.
        for (CAssoc*& head : m_buckets) {
            while (head) {
                CAssoc* next = head->pNext;
                delete head;
                head = next;
            }
        }
        m_nCount = 0;
    }

    // The marker stands for "not started yet" and is resolved to the first entry at the first
    // GetNextAssoc call; an empty map gives null, so a loop on the position never starts.
    POSITION GetStartPosition() const { return m_nCount ? BEFORE_START_POSITION : nullptr; }
    void GetNextAssoc(POSITION& rNextPosition, KEY& rKey, VALUE& rValue) const {
        CAssoc* a = Next(rNextPosition);
        rKey = a->key;
        rValue = a->value;
    }
    const CPair* PGetFirstAssoc() const { return First(); }
    CPair* PGetFirstAssoc() { return First(); }
    // The downcast holds because the map creates its pairs as CAssoc; p must come from this map.
    // Returns null after the last entry.
    const CPair* PGetNextAssoc(const CPair* p) const { return After(static_cast<const CAssoc*>(p)); }
    CPair* PGetNextAssoc(const CPair* p) { return After(static_cast<const CAssoc*>(p)); }

private:
    // Moves the associations (not copies: pointers to them stay valid) into more buckets.
    void Rehash(size_t nBuckets) {
        // nBuckets must not be 0, as it is the divisor below. Bucket order changes, so adding keys
        // during a walk can make it skip or repeat entries.
        std::vector<CAssoc*> buckets(nBuckets, nullptr);
        for (CAssoc* head : m_buckets) {
            while (head) {
                // The successor is saved first because relinking overwrites pNext.
                CAssoc* next = head->pNext;
                // The stored hash picks the new bucket: hash 40 moves from 40 % 17 = 6 to 40 % 35
                // = 5.
                CAssoc*& slot = buckets[head->nHash % nBuckets];
                head->pNext = slot;
                slot = head;
                head = next;
            }
        }
        m_buckets.swap(buckets);
    }
    // Comparing the stored hashes first skips most key comparisons; the key test is still needed
    // because different keys can share a hash.
    CAssoc* Find(ARG_KEY key) const {
        if (m_buckets.empty()) return nullptr;
        UINT h = HashKey<ARG_KEY>(key);
        for (CAssoc* a = m_buckets[h % m_buckets.size()]; a; a = a->pNext)
            if (a->nHash == h && a->key == key) return a;
        return nullptr;
    }
    CAssoc* First() const {
        for (CAssoc* head : m_buckets)
            if (head) return head;
        return nullptr;
    }
    CAssoc* After(const CAssoc* a) const {
        if (!a) return nullptr;
        if (a->pNext) return a->pNext;
        // With the chain finished, the scan resumes at the bucket after this entry's own: hash 40
        // in 17 buckets sits in 6, so it starts at 7.
        for (size_t b = a->nHash % m_buckets.size() + 1; b < m_buckets.size(); ++b)
            if (m_buckets[b]) return m_buckets[b];
        return nullptr;
    }
    CAssoc* Next(POSITION& rPos) const {
        CAssoc* a = rPos == BEFORE_START_POSITION ? First() : reinterpret_cast<CAssoc*>(rPos);
        if (!a) AfxThrowInvalidArgException();
        // The successor is worked out before the entry is returned, so the caller may remove the
        // key just delivered and continue the walk. Removing the entry rPos now points to would
        // leave it dangling.
        rPos = reinterpret_cast<POSITION>(After(a));
        return a;
    }

    std::vector<CAssoc*> m_buckets;
    INT_PTR m_nCount = 0;
};

// Array of TYPE pointers stored in a void* array class BASE_CLASS.
template <class BASE_CLASS, class TYPE>
class CTypedPtrArray : public BASE_CLASS {
public:
    TYPE GetAt(INT_PTR i) const { return static_cast<TYPE>(BASE_CLASS::GetAt(i)); }
    // Reinterprets the stored slot itself, not a copy, so assigning through the result changes the
    // array. This needs TYPE to be a pointer with the same representation as the base's element.
    TYPE& ElementAt(INT_PTR i) { return reinterpret_cast<TYPE&>(BASE_CLASS::ElementAt(i)); }
    void SetAt(INT_PTR i, TYPE p) { BASE_CLASS::SetAt(i, p); }
    void SetAtGrow(INT_PTR i, TYPE p) { BASE_CLASS::SetAtGrow(i, p); }
    INT_PTR Add(TYPE p) { return BASE_CLASS::Add(p); }
    void InsertAt(INT_PTR i, TYPE p, INT_PTR n = 1) { BASE_CLASS::InsertAt(i, p, n); }
    // A const array hands out the pointer by value, a non-const one the slot, so array[i] = p
    // works only on the latter.
    TYPE operator[](INT_PTR i) const { return GetAt(i); }
    TYPE& operator[](INT_PTR i) { return ElementAt(i); }
};

// List of TYPE pointers stored in a pointer list class BASE_CLASS.
template <class BASE_CLASS, class TYPE>
class CTypedPtrList : public BASE_CLASS {
public:
    // As in CTypedPtrArray::ElementAt, the non-const accessors return the node's slot, so a stored
    // pointer can be replaced through them; the const ones return a converted copy.
    TYPE& GetHead() { return reinterpret_cast<TYPE&>(BASE_CLASS::GetHead()); }
    TYPE GetHead() const { return static_cast<TYPE>(BASE_CLASS::GetHead()); }
    TYPE& GetTail() { return reinterpret_cast<TYPE&>(BASE_CLASS::GetTail()); }
    TYPE GetTail() const { return static_cast<TYPE>(BASE_CLASS::GetTail()); }
    TYPE RemoveHead() { return static_cast<TYPE>(BASE_CLASS::RemoveHead()); }
    TYPE RemoveTail() { return static_cast<TYPE>(BASE_CLASS::RemoveTail()); }
    POSITION AddHead(TYPE p) { return BASE_CLASS::AddHead(p); }
    POSITION AddTail(TYPE p) { return BASE_CLASS::AddTail(p); }
    TYPE& GetNext(POSITION& rPos) { return reinterpret_cast<TYPE&>(BASE_CLASS::GetNext(rPos)); }
    TYPE GetNext(POSITION& rPos) const { return static_cast<TYPE>(BASE_CLASS::GetNext(rPos)); }
    TYPE& GetPrev(POSITION& rPos) { return reinterpret_cast<TYPE&>(BASE_CLASS::GetPrev(rPos)); }
    TYPE GetPrev(POSITION& rPos) const { return static_cast<TYPE>(BASE_CLASS::GetPrev(rPos)); }
    TYPE& GetAt(POSITION pos) { return reinterpret_cast<TYPE&>(BASE_CLASS::GetAt(pos)); }
    TYPE GetAt(POSITION pos) const { return static_cast<TYPE>(BASE_CLASS::GetAt(pos)); }
    void SetAt(POSITION pos, TYPE p) { BASE_CLASS::SetAt(pos, p); }
    POSITION InsertBefore(POSITION pos, TYPE p) { return BASE_CLASS::InsertBefore(pos, p); }
    POSITION InsertAfter(POSITION pos, TYPE p) { return BASE_CLASS::InsertAfter(pos, p); }
};

// Map whose values (and perhaps keys) are typed pointers over a pointer map class.
template <class BASE_CLASS, class KEY, class VALUE>
class CTypedPtrMap : public BASE_CLASS {
public:
    BOOL Lookup(KEY key, VALUE& rValue) const {
        // The base fills a variable of its own value type, which is then converted. Over a CMap, a
        // miss leaves v null and so sets rValue to null, whereas CMap::Lookup itself would keep
        // the old value.
        typename BASE_CLASS::BaseValue v = nullptr;
        BOOL found = BASE_CLASS::Lookup(key, v);
        rValue = static_cast<VALUE>(v);
        return found;
    }
    // Over a CMap, a missing key is inserted with a null pointer, and the returned slot can be
    // assigned.
    VALUE& operator[](KEY key) { return reinterpret_cast<VALUE&>(BASE_CLASS::operator[](key)); }
    void SetAt(KEY key, VALUE v) { BASE_CLASS::SetAt(key, v); }
    BOOL RemoveKey(KEY key) { return BASE_CLASS::RemoveKey(key); }
    void GetNextAssoc(POSITION& rPos, KEY& rKey, VALUE& rValue) const {
        // BASE_CLASS must provide BaseKey and BaseValue, as CMap does. The locals receive the
        // untyped pair before the casts give it the caller's types.
        typename BASE_CLASS::BaseKey k;
        typename BASE_CLASS::BaseValue v = nullptr;
        BASE_CLASS::GetNextAssoc(rPos, k, v);
        rKey = static_cast<KEY>(k);
        rValue = static_cast<VALUE>(v);
    }
};
