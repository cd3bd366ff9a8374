/*
 * Remembers, by field address, an exact number together with the text shown for it, and returns
 * that number as long as the text still matches; after that the text itself is read.
 */
#include "editing/exactfields.h"

#include "platform/numeric.h"

namespace wl {

void ExactFieldValues::showFloat(ScaledValue& field, double value) {
  field.setUnscaledFloat(value);
  // The text is taken after the field has formatted the value.
  exact_[&field] = {field.text(), value};
}

void ExactFieldValues::showInteger(ScaledValue& field, int64_t value) {
  field.setUnscaledInteger(value);
  exact_[&field] = {field.text(), double(value)};
}

// Leaves the text alone, so a corrected text can stand for a different exact value.
void ExactFieldValues::keep(ScaledValue& field, double value) { exact_[&field] = {field.text(), value}; }

bool ExactFieldValues::untouched(const ScaledValue& field) const {
  const auto it = exact_.find(&field);
  return it != exact_.end() && it->second.Text == field.text();
}

double ExactFieldValues::readFloat(const ScaledValue& field) const {
  const auto it = exact_.find(&field);
  if (it != exact_.end() && it->second.Text == field.text()) return it->second.Value;
  return field.getUnscaledFloat();
}

int64_t ExactFieldValues::readInteger(const ScaledValue& field) const {
  const auto it = exact_.find(&field);
  if (it != exact_.end() && it->second.Text == field.text()) return Trunc(it->second.Value);
  return field.getUnscaledInteger();
}

double ExactFieldValues::value(const ScaledValue& field) const {
  return isIntegerKind(field.dataType()) ? double(readInteger(field)) : readFloat(field);
}

}  // namespace wl
