#pragma once
// The spoken commands: 73 rules, each with a command id and the phrases
// that say it (every phrase may be followed by "please"). The decoder's
// grammar is generated from this table and a recognised text maps back to
// its id through it, so the two cannot drift apart. Id ranges: 1-7 wake,
// 11-19 sleep, 21-29 save, 31-39 start GPS, 41-49 stop GPS, 51-59 start
// logging, 61-69 stop logging, 71-99 take a measurement, 101-109 next
// intersection, 111-119 previous intersection, 121-128 go north, south,
// east, west, 131-139 synchronise the clocks.
#include <QString>
#include <QStringList>
#include <vector>

namespace wl {

struct SpeechRule {
  QString Name;
  int Id = 0;
  QStringList Phrases;  // in the words' own case, without "please"
};

// The 73 rules in id order.
const std::vector<SpeechRule>& SpeechRules();
// The rule of an id, nullptr for none.
const SpeechRule* SpeechRuleOfId(int id);
// Every word of the table and "please", in the order first used.
QStringList SpeechVocabulary();

// The JSGF grammar of the table: one rule per table rule and the public rule
// `SpeechGrammarPublicRule` that alternates them (the decoder searches one
// public rule of a grammar). Words are lower case, as the dictionary has them.
QString SpeechGrammar();
inline constexpr const char* SpeechGrammarName = "commands";
inline constexpr const char* SpeechGrammarPublicRule = "command";

// A recognised text (any case and spacing, optionally ending in "please") in
// the table's words: the command's id, 0 when it is none of the phrases.
int SpeechCommandId(const QString& text);
// The same text written in the table's own case ("start gee pee ess please"
// gives "Start Gee Pee Ess please"); words outside the table stay as they are.
QString SpeechDisplayText(const QString& text);
// What the voice says to repeat a command: the spelled-out letters written
// as the word ("Start Gee Pee Ess" gives "Start GPS").
QString SpeechReplyText(const QString& text);

// Command ranges.
enum class SpeechCommandKind {
  None,
  Wake,
  Sleep,
  Save,
  StartGPS,
  StopGPS,
  StartLogging,
  StopLogging,
  TakeMeasurement,
  NextIntersection,
  PreviousIntersection,
  GoDirection,
  SynchronizeClocks,
};
SpeechCommandKind SpeechCommandKindOf(int id);

}  // namespace wl
