#pragma once
// A text that several holders share without a copy each: a message's log block is kept by the
// window state until the next message and handed to the outputs in the message's record, and a
// card text (so its log block) may be megabytes. Immutable once made; copies share one buffer.

#include <memory>
#include <string>
#include <string_view>
#include <utility>

namespace acars {

class SharedText {
public:
    SharedText() = default;
    // Implicit, so that a text is set the way a std::string is.
    SharedText(std::string text) : m_text(std::make_shared<const std::string>(std::move(text))) {}
    SharedText(const char* text) : SharedText(std::string(text)) {}

    [[nodiscard]] const std::string& str() const { return m_text ? *m_text : none(); }
    operator const std::string&() const { return str(); }
    operator std::string_view() const { return str(); }
    [[nodiscard]] std::size_t size() const { return str().size(); }
    [[nodiscard]] bool empty() const { return str().empty(); }

private:
    static const std::string& none() {
        static const std::string text;
        return text;
    }

    std::shared_ptr<const std::string> m_text;
};

} // namespace acars
