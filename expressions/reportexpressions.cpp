#include "expressions/reportexpressions.h"

namespace wl {

QString TReportExpression::FormatListCaption(bool plain, bool cumulative) const {
  const bool second = cumulative && AccumulationType == 2;
  const QString again = second ? QStringLiteral("Cumulative ") : QString();
  QString text = QStringLiteral("\t") + (second ? QStringLiteral("C") : QString()) + Symbol + QStringLiteral("\t: ") +
                 again + Description + QStringLiteral(" (= ") + again + Formula + QStringLiteral(")");
  if (plain) text.replace(QLatin1Char('\t'), QLatin1Char(' '));
  text.replace(QLatin1Char('\r'), QLatin1Char(' '));
  text.replace(QLatin1Char('\n'), QLatin1Char(' '));
  text.replace(QStringLiteral("  "), QStringLiteral(" "));
  return text;
}

int TReportExpressionCollection::CountColumns(bool cumulativeTwice) const {
  int n = 0;
  for (const auto& e : items_) n += (cumulativeTwice && e->AccumulationType == 2) ? 2 : 1;
  return n;
}

TReportExpression* TReportExpressionCollection::GetExpression(int index) const {
  return index >= 0 && size_t(index) < items_.size() ? items_[size_t(index)].get() : nullptr;
}

TReportExpression* TReportExpressionCollection::AddExpression(std::unique_ptr<TReportExpression> expression) {
  items_.push_back(std::move(expression));
  return items_.back().get();
}

void TReportExpressionCollection::CompileAll(const QStringList& symbols) {
  for (const auto& e : items_) {
    if (!e->Compiled) e->Compiled = std::make_unique<TRPNExpression>();
    e->Compiled->Compile(e->Formula, &symbols);
  }
}

void TReportExpressionCollection::FreeCompiled() {
  for (const auto& e : items_) e->Compiled.reset();
}

}  // namespace wl
