#include "app/card_text_handler.h"

#include "acars/message_processor.h"
#include "acars/null_outputs.h"
#include "feed/feed_publisher.h"

#include <string>

namespace app {

CardTextHandler::CardTextHandler(const acars::AcarsContext& outputs, feed::FeedPublisher* feed)
    : m_outputs(outputs), m_feed(feed) {}

bool CardTextHandler::handle(const QString& Channel, bool Error, QByteArray& Text) {
    // One reading of the clock stamps the message for the outputs, the store and the feed.
    const acars::ReceptionTime now = m_outputs.clock.nowUtc();
    acars::FixedClock clock(now);
    acars::AcarsContext context{m_outputs.tables, m_outputs.state,     m_outputs.view,
                                m_outputs.panes,  m_outputs.statusBar, m_outputs.planes,
                                m_outputs.log,    m_outputs.store,     clock};
    std::string text = Text.toStdString();
    acars::OnCardDataText(context, text);
    // The core gives back the formatted text exactly when it accepted the message.
    const bool accepted = !text.empty();
    if (accepted && m_feed != nullptr) {
        m_feed->publishText(Text, Channel, Error, now);
    }
    Text = QByteArray::fromStdString(text);
    return accepted;
}

} // namespace app
