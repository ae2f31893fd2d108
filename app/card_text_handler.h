#pragma once
// The handling of one decoded text from the card, the same for every host of the station: the
// clock is read once, the message core takes the text with that time (count, parse, fields,
// aircraft list, store, log, published items), an accepted message goes to the JSON feed stamped
// with the same time, and the core's formatted text is written back for the card control.

#include "acars/acars_context.h"

#include <QByteArray>
#include <QString>

namespace feed {
class FeedPublisher;
}

namespace app {

class CardTextHandler {
public:
    // `outputs` names the host's outputs; its clock is the one read once for each text. `feed`
    // may be null (no feed).
    explicit CardTextHandler(const acars::AcarsContext& outputs, feed::FeedPublisher* feed = nullptr);

    void setFeed(feed::FeedPublisher* feed) { m_feed = feed; }

    // Handles `Text` as the control's OnCardDataText raised it and replaces it with the core's
    // formatted text: empty when the message was not accepted. True when it was accepted.
    bool handle(const QString& Channel, bool Error, QByteArray& Text);

private:
    acars::AcarsContext m_outputs;
    feed::FeedPublisher* m_feed;
};

} // namespace app
