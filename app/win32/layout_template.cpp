// SPDX-License-Identifier: MIT
#include "layout_template.h"

#include <cstdint>
#include <cstring>
#include <stdexcept>

namespace {

// Walks the template's words.
class Reader {
public:
    // Keeps pointers into the caller's bytes without copying them, so they must outlast the
    // reader.
    Reader(const uint8_t *start, size_t size) : start_(start), at_(start), end_(start + size) {}

    template <typename T> T Read()
    {
        if (at_ + sizeof(T) > end_) throw std::runtime_error("window layout cut short");
        T value;
        // Copied bytewise because a 32-bit value may lie on an address that is only word aligned.
        std::memcpy(&value, at_, sizeof value);
        at_ += sizeof value;
        return value;
    }

    // A string, or an ordinal given as 0xFFFF and its number (nameFor names the ordinal).
    std::wstring ReadName(const wchar_t *(*nameFor)(uint16_t))
    {
        const uint16_t first = Read<uint16_t>();
        // For a control's class, 0xFFFF followed by 0x0082 gives "Static". The result becomes a
        // std::wstring, so nameFor must not return null. A first word of 0 is an empty text.
        if (first == 0xFFFF) return nameFor(Read<uint16_t>());
        std::wstring text;
        for (uint16_t c = first; c != 0; c = Read<uint16_t>()) text += wchar_t(c);
        return text;
    }

    // Moves without a check; a Read after it throws if this went past the end.
    void Skip(size_t bytes) { at_ += bytes; }
    // Rounds the offset from the template's start up to a multiple of four: 26 becomes 28, and 28
    // stays.
    void AlignToDword() { at_ = start_ + ((at_ - start_ + 3) & ~size_t(3)); }

private:
    const uint8_t *start_, *at_, *end_;
};

const wchar_t *ControlClass(uint16_t atom)
{
    switch (atom) {
    case 0x0080: return L"Button";
    case 0x0081: return L"Edit";
    case 0x0082: return L"Static";
    default: return L"";
    }
}

const wchar_t *Unnamed(uint16_t) { return L""; }

RECT ReadPlace(Reader &reader)
{
    // The four reads must run in this order, as each moves the reader. Signed words allow negative
    // places; 10, 20, 30, 8 gives {10, 20, 40, 28}.
    const int left = reader.Read<int16_t>(), top = reader.Read<int16_t>();
    const int width = reader.Read<int16_t>(), height = reader.Read<int16_t>();
    return {left, top, left + width, top + height};
}

}  // namespace

Layout LoadLayout(HINSTANCE instance, int id)
{
    const HRSRC resource = FindResourceW(instance, MAKEINTRESOURCEW(id), MAKEINTRESOURCEW(5) /* RT_DIALOG */);
    const HGLOBAL loaded = resource ? LoadResource(instance, resource) : nullptr;
    if (!loaded) throw std::runtime_error("window layout missing");
    Reader reader(static_cast<const uint8_t *>(LockResource(loaded)), SizeofResource(instance, resource));

    Layout layout;
    if (reader.Read<uint16_t>() != 1 || reader.Read<uint16_t>() != 0xFFFF)
        throw std::runtime_error("window layout is not an extended template");
    // Unused fields are still read, since each later field is found only by passing those before
    // it.
    reader.Read<uint32_t>();  // help id
    reader.Read<uint32_t>();  // extended style
    layout.Style = reader.Read<uint32_t>();
    const int count = reader.Read<uint16_t>();
    layout.Place = ReadPlace(reader);
    reader.ReadName(Unnamed);  // menu
    reader.ReadName(Unnamed);  // window class
    layout.Caption = reader.ReadName(Unnamed);
    // The font fields are present only with this style; reading them without it would take the
    // first item's bytes for a font.
    if (layout.Style & DS_SETFONT) {
        reader.Skip(6);  // point size, weight, italic, character set
        reader.ReadName(Unnamed);
    }
    for (int i = 0; i < count; ++i) {
        // Items start on four-byte boundaries, but the texts and data before them can end between
        // two.
        reader.AlignToDword();
        LayoutItem item;
        reader.Read<uint32_t>();  // help id
        reader.Read<uint32_t>();  // extended style
        item.Style = reader.Read<uint32_t>();
        item.Place = ReadPlace(reader);
        item.Id = int(reader.Read<uint32_t>());
        item.ClassName = reader.ReadName(ControlClass);
        item.Text = reader.ReadName(Unnamed);
        // The length word counts the bytes that follow it, not itself; 0 skips nothing.
        reader.Skip(reader.Read<uint16_t>());  // creation data
        layout.Items.push_back(item);
    }
    return layout;
}
