#pragma once
// What the session driver asks of the card client: the connect and disconnect operations and the
// five requests of the configuration sequence, with the control's own names and arguments.
// CardLinkTo<Card> forwards them to any card client that offers these methods: the card client
// (cardctl::CardClient) that zarvexd drives without a window, or the one inside the main window's
// Quorin control.

#include "cardctl/quorin_types.h"

#include <QString>

namespace station {

class CardLink {
public:
    virtual ~CardLink() = default;
    virtual qint16 CardConnectByNumber(const QString& Host, qint32 Port, qint16 Number) = 0;
    [[nodiscard]] virtual QString CardConnectError(qint16 Error) const = 0;
    virtual void CardDisconnect() = 0;
    virtual void CardSetConfiguration(qint16 HeaderLong, cardctl::TXTTyp TextFmt, cardctl::EncTyp BinFmt,
                                      qint16 IndicatorPerMin) = 0;
    virtual void CardSetMode(const QString& Modulation, const QString& Code, double Speed, double Shift,
                             qint16 Polarity, const QString& Alphabet, bool Auto) = 0;
    virtual void CardSetInput(qint16 Source, qint16 Gain, qint32 Translation, cardctl::AGCTyp AGC) = 0;
    virtual void CardSetFrequency(qint16 Center) = 0;
    virtual void CardSetALS(cardctl::ALSTyp ALS) = 0;
};

template <class Card> class CardLinkTo final : public CardLink {
public:
    explicit CardLinkTo(Card& card) : m_card(card) {}

    qint16 CardConnectByNumber(const QString& Host, qint32 Port, qint16 Number) override {
        return m_card.CardConnectByNumber(Host, Port, Number);
    }
    [[nodiscard]] QString CardConnectError(qint16 Error) const override { return m_card.CardConnectError(Error); }
    void CardDisconnect() override { m_card.CardDisconnect(); }
    void CardSetConfiguration(qint16 HeaderLong, cardctl::TXTTyp TextFmt, cardctl::EncTyp BinFmt,
                              qint16 IndicatorPerMin) override {
        m_card.CardSetConfiguration(HeaderLong, TextFmt, BinFmt, IndicatorPerMin);
    }
    void CardSetMode(const QString& Modulation, const QString& Code, double Speed, double Shift, qint16 Polarity,
                     const QString& Alphabet, bool Auto) override {
        m_card.CardSetMode(Modulation, Code, Speed, Shift, Polarity, Alphabet, Auto);
    }
    void CardSetInput(qint16 Source, qint16 Gain, qint32 Translation, cardctl::AGCTyp AGC) override {
        m_card.CardSetInput(Source, Gain, Translation, AGC);
    }
    void CardSetFrequency(qint16 Center) override { m_card.CardSetFrequency(Center); }
    void CardSetALS(cardctl::ALSTyp ALS) override { m_card.CardSetALS(ALS); }

private:
    Card& m_card;
};

} // namespace station
