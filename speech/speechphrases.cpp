/*
 * Holds the table of spoken phrases and answers questions about it. The rules are built once, on
 * first use, and the vocabulary, the grammar and the lookup maps are all derived from them, so a
 * phrase is changed in one place. Recognised text goes through SpeechCommandId to a rule's id and
 * from there through SpeechCommandKindOf to the kind of command. A rule's id must therefore lie in
 * the range of its kind.
 */
#include "speech/speechphrases.h"

#include <QHash>
#include <QRegularExpression>

namespace wl {

namespace {

std::vector<SpeechRule> buildRules() {
  std::vector<SpeechRule> rules;
  auto add = [&rules](const QString& name, int id, QStringList phrases) {
    rules.push_back({name, id, std::move(phrases)});
  };
  // Names and ids both follow the position in the list: the Listen phrases become ListenA to
  // ListenD with ids 1 to 4. Inserting a phrase in the middle renumbers those after it, so new
  // ones belong at the end.
  auto lettered = [&add](const QString& stem, int firstId, const QList<QStringList>& phrases) {
    for (int i = 0; i < phrases.size(); ++i) add(stem + QChar(u'A' + i), firstId + i, phrases[i]);
  };
  lettered(QStringLiteral("Listen"), 1,
           {{"Start Listening"}, {"Listen", "Listen to me"}, {"Pay Attention"}, {"Wake Up"}});
  lettered(QStringLiteral("DontListen"), 11, {{"Stop Listening"}, {"Don't Listen"}, {"Sleep"}});
  lettered(QStringLiteral("FileSave"), 21, {{"Save File"}, {"File Save"}, {"Save Diagram"}});
  lettered(QStringLiteral("StartGPS"), 31,
           {{"Start Tracking"}, {"Start Gee Pee Ess"}, {"Gee Pee Ess On"}, {"Connect Gee Pee Ess"}});
  lettered(QStringLiteral("StopGPS"), 41,
           {{"Stop Tracking"}, {"Stop Gee Pee Ess"}, {"Gee Pee Ess Off"}, {"Disconnect Gee Pee Ess"}});
  lettered(QStringLiteral("StartLog"), 51, {{"Start Recording"}, {"Start Logging"}, {"Start Trip", "Start Trip Log"}});
  lettered(QStringLiteral("StopLog"), 61, {{"Stop Recording"}, {"Stop Logging"}, {"Stop Trip", "Stop Trip Log"}});
  // Four verbs by seven nouns, verb by verb: rules A to Z, then 1 and 2.
  const QStringList verbs = {"Mark", "Get", "Take", "Add"};
  const QStringList nouns = {"Location", "Position", "Reading", "Spot", "Coordinates", "Measurement", "Point"};
  int n = 0;
  for (const QString& verb : verbs)
    for (const QString& noun : nouns) {
      // "Mark Location" is n = 0, rule A with id 71, and "Get Location" is n = 7, rule H with id
      // 78. The letters run out at n = 26, so "Add Measurement" gets suffix 1 and id 97, and "Add
      // Point" suffix 2 and id 98.
      const QString suffix = n < 26 ? QString(QChar(u'A' + n)) : QString::number(n - 25);
      add(QStringLiteral("GetCoordinates") + suffix, 71 + n, {verb + QLatin1Char(' ') + noun});
      ++n;
    }
  lettered(QStringLiteral("NextInt"), 101,
           {{"Next Intersection"}, {"Next Signal"}, {"Next Node"}, {"Step Forward"}, {"Go Forward"}});
  lettered(QStringLiteral("PrevInt"), 111,
           {{"Previous Intersection"}, {"Previous Signal"}, {"Previous Node"}, {"Step Backward"}, {"Go Backward"}});
  const QStringList directions = {"North", "South", "East", "West"};
  for (int i = 0; i < 4; ++i) add(QStringLiteral("GoInt") + directions[i], 121 + i, {"Go " + directions[i]});
  // The "Step" forms follow the four "Go" forms, so "Go North" is 121 and "Step North" 125.
  for (int i = 0; i < 4; ++i)
    add(QStringLiteral("GoInt") + directions[i] + QLatin1Char('A'), 125 + i, {"Step " + directions[i]});
  // The rule names keep their historic spelling: stored grammars use them.
  lettered(QStringLiteral("SycnhClocks"), 131, {{"Synchronize Clocks"}, {"Synchronize Now"}, {"Synch Point"}});
  return rules;
}

const QString Please = QStringLiteral("please");

QStringList wordsOf(const QString& text) {
  static const QRegularExpression space(QStringLiteral("\\s+"));
  return text.split(space, Qt::SkipEmptyParts);
}

// Lower-case phrase -> id.
const QHash<QString, int>& phraseIds() {
  static const QHash<QString, int> ids = [] {
    QHash<QString, int> map;
    // The key is made as SpeechCommandId makes its own, in lower case with single spaces; the two
    // must stay alike or lookups fail. A phrase listed under two rules would keep only the later
    // id.
    for (const SpeechRule& rule : SpeechRules())
      for (const QString& phrase : rule.Phrases) map.insert(wordsOf(phrase).join(QLatin1Char(' ')).toLower(), rule.Id);
    return map;
  }();
  return ids;
}

// Lower-case word -> the word in the table's case.
const QHash<QString, QString>& wordCases() {
  static const QHash<QString, QString> cases = [] {
    QHash<QString, QString> map;
    for (const QString& word : SpeechVocabulary()) map.insert(word.toLower(), word);
    return map;
  }();
  return cases;
}

}  // namespace

const std::vector<SpeechRule>& SpeechRules() {
  static const std::vector<SpeechRule> rules = buildRules();
  return rules;
}

// The pointer stays valid for the life of the table, which is not changed once built; an unknown
// id gives nullptr.
const SpeechRule* SpeechRuleOfId(int id) {
  for (const SpeechRule& rule : SpeechRules())
    if (rule.Id == id) return &rule;
  return nullptr;
}

QStringList SpeechVocabulary() {
  QStringList words;
  auto take = [&words](const QString& word) {
    // Words are unique regardless of case, and the spelling met first is the one SpeechDisplayText
    // shows.
    if (!words.contains(word, Qt::CaseInsensitive)) words << word;
  };
  for (const SpeechRule& rule : SpeechRules())
    for (const QString& phrase : rule.Phrases)
      for (const QString& word : wordsOf(phrase)) take(word);
  take(Please);
  return words;
}

QString SpeechGrammar() {
  QString jsgf = QStringLiteral("#JSGF V1.0;\ngrammar %1;\n").arg(QLatin1String(SpeechGrammarName));
  QStringList names;
  for (const SpeechRule& rule : SpeechRules()) names << QLatin1Char('<') + rule.Name + QLatin1Char('>');
  jsgf += QStringLiteral("public <%1> = %2;\n").arg(QLatin1String(SpeechGrammarPublicRule), names.join(QStringLiteral(" | ")));
  for (const SpeechRule& rule : SpeechRules()) {
    QStringList alternatives;
    for (const QString& phrase : rule.Phrases) alternatives << QLatin1Char('(') + phrase.toLower() + QLatin1Char(')');
    // Rule ListenB, for example, comes out as <ListenB> = ((listen) | (listen to me)) [please];
    // where the brackets make the last word optional.
    jsgf += QStringLiteral("<%1> = (%2) [%3];\n").arg(rule.Name, alternatives.join(QStringLiteral(" | ")), Please);
  }
  return jsgf;
}

int SpeechCommandId(const QString& text) {
  QStringList words = wordsOf(text.toLower());
  // One closing "please" is dropped, as the grammar allows it after every phrase: "Save File
  // please" gives 21. Said alone it is kept, matches no phrase and gives 0, which the gate
  // ignores.
  if (words.size() > 1 && words.last() == Please) words.removeLast();
  // The whole phrase has to match, so "save the file" gives 0.
  return phraseIds().value(words.join(QLatin1Char(' ')), 0);
}

QString SpeechDisplayText(const QString& text) {
  QStringList words = wordsOf(text);
  // A word outside the vocabulary stays as it was heard, so "wake up now" becomes "Wake Up now".
  for (QString& word : words) word = wordCases().value(word.toLower(), word);
  return words.join(QLatin1Char(' '));
}

// The table spells the letters out as words for the recogniser; here "Start Gee Pee Ess" becomes
// "Start GPS" for the voice.
QString SpeechReplyText(const QString& text) {
  static const QRegularExpression letters(QStringLiteral("\\bGee\\s+Pee\\s+Ess\\b"),
                                          QRegularExpression::CaseInsensitiveOption);
  QString reply = text;
  return reply.replace(letters, QStringLiteral("GPS"));
}

// The ranges are wider than the ids in use, which leaves room for more phrases: Wake takes 1 to 7
// while the table ends at 4. Ids between the ranges, such as 8 or 20, give None, yet an armed gate
// still reports a positive one as a command.
SpeechCommandKind SpeechCommandKindOf(int id) {
  if (id >= 1 && id <= 7) return SpeechCommandKind::Wake;
  if (id >= 11 && id <= 19) return SpeechCommandKind::Sleep;
  if (id >= 21 && id <= 29) return SpeechCommandKind::Save;
  if (id >= 31 && id <= 39) return SpeechCommandKind::StartGPS;
  if (id >= 41 && id <= 49) return SpeechCommandKind::StopGPS;
  if (id >= 51 && id <= 59) return SpeechCommandKind::StartLogging;
  if (id >= 61 && id <= 69) return SpeechCommandKind::StopLogging;
  if (id >= 71 && id <= 99) return SpeechCommandKind::TakeMeasurement;
  if (id >= 101 && id <= 109) return SpeechCommandKind::NextIntersection;
  if (id >= 111 && id <= 119) return SpeechCommandKind::PreviousIntersection;
  if (id >= 121 && id <= 128) return SpeechCommandKind::GoDirection;
  if (id >= 131 && id <= 139) return SpeechCommandKind::SynchronizeClocks;
  return SpeechCommandKind::None;
}

}  // namespace wl
