#pragma once
// A text that several holders share without a copy each. A card text may be megabytes: its
// content, the log block and the output text over it, the store's row, the archive's message and
// the published items all hold the one buffer the card's text arrived in, for as long as any of
// them needs it. Immutable once made; copies and slices share one buffer.

#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

namespace acars {

class SharedText {
public:
    SharedText() = default;
    // Implicit, so that a text is set the way a std::string is.
    SharedText(std::string text) {
        auto owned = std::make_shared<const std::string>(std::move(text));
        m_view = *owned;
        m_owner = std::move(owned);
    }
    SharedText(const char* text) : SharedText(std::string(text)) {}

    // A copy of `text` in one allocation of its own (bytes and count together).
    [[nodiscard]] static SharedText copyOf(std::string_view text) {
        if (text.empty()) {
            return {};
        }
        auto bytes = std::make_shared<char[]>(text.size());
        std::memcpy(bytes.get(), text.data(), text.size());
        const std::string_view view(bytes.get(), text.size());
        return borrowed(std::move(bytes), view);
    }

    // A text whose bytes belong to `owner` (a host's own buffer type): `view` must lie in memory
    // the owner keeps unchanged for as long as it lives.
    [[nodiscard]] static SharedText borrowed(std::shared_ptr<const void> owner, std::string_view view) {
        SharedText text;
        text.m_owner = std::move(owner);
        text.m_view = view;
        return text;
    }

    // Part of this text (as std::string_view::substr, never out of range), sharing its buffer.
    [[nodiscard]] SharedText slice(std::size_t position, std::size_t count = std::string_view::npos) const {
        SharedText part;
        position = position < m_view.size() ? position : m_view.size();
        part.m_view = m_view.substr(position, count);
        part.m_owner = m_owner;
        return part;
    }

    [[nodiscard]] std::string_view view() const { return m_view; }
    operator std::string_view() const { return m_view; }
    [[nodiscard]] std::string str() const { return std::string(m_view); }

    [[nodiscard]] const char* data() const { return m_view.data(); }
    [[nodiscard]] std::size_t size() const { return m_view.size(); }
    [[nodiscard]] bool empty() const { return m_view.empty(); }
    [[nodiscard]] char front() const { return m_view.front(); }
    [[nodiscard]] char back() const { return m_view.back(); }
    char operator[](std::size_t index) const { return m_view[index]; }
    [[nodiscard]] auto begin() const { return m_view.begin(); }
    [[nodiscard]] auto end() const { return m_view.end(); }
    [[nodiscard]] std::size_t find(std::string_view what, std::size_t from = 0) const {
        return m_view.find(what, from);
    }
    [[nodiscard]] std::size_t find(char what, std::size_t from = 0) const { return m_view.find(what, from); }
    [[nodiscard]] std::string_view substr(std::size_t position,
                                          std::size_t count = std::string_view::npos) const {
        return m_view.substr(position, count);
    }
    [[nodiscard]] bool starts_with(std::string_view prefix) const { return m_view.starts_with(prefix); }

    friend bool operator==(const SharedText& a, const SharedText& b) { return a.m_view == b.m_view; }
    friend bool operator==(const SharedText& a, std::string_view b) { return a.m_view == b; }
    friend bool operator==(const SharedText& a, const std::string& b) { return a.m_view == b; }
    friend bool operator==(const SharedText& a, const char* b) { return a.m_view == b; }

private:
    std::shared_ptr<const void> m_owner;
    std::string_view m_view{""}; // never without an address, as an empty std::string
};

// A text made of a short head of its own followed by a shared content: a message's log block and
// its output text are a few lines over the message's content, which is not copied for each.
struct HeadedText {
    std::string head;
    SharedText content;

    [[nodiscard]] std::size_t size() const { return head.size() + content.size(); }
    [[nodiscard]] bool empty() const { return head.empty() && content.empty(); }
    // The whole text in one piece, for a holder that needs it so.
    [[nodiscard]] std::string joined() const {
        std::string text;
        text.reserve(size());
        text += head;
        text += content.view();
        return text;
    }
};

} // namespace acars
