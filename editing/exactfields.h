#pragma once
// Entry fields that give back exactly the value they were filled with while
// the user has not retyped them. A field shows its value rounded to its
// decimals in the user's unit; reading that text back would change a value
// the user never touched (12 ft shown in metres reads back as 12.0013 ft).
#include "controls/scaledvalue.h"

#include <QString>
#include <cstdint>
#include <map>

namespace wl {

class ExactFieldValues {
public:
  // Fills the field and remembers the value for its text.
  void showFloat(ScaledValue& field, double value);
  void showInteger(ScaledValue& field, int64_t value);
  // Remembers the value for the text the field shows now.
  void keep(ScaledValue& field, double value);
  // The remembered value while the text is unchanged, else the text read back.
  double readFloat(const ScaledValue& field) const;
  int64_t readInteger(const ScaledValue& field) const;
  // readInteger or readFloat by the field's kind.
  double value(const ScaledValue& field) const;
  // True while the field shows the text it was filled with.
  bool untouched(const ScaledValue& field) const;
  void clear() { exact_.clear(); }

private:
  struct ExactValue {
    QString Text;
    double Value = 0;
  };
  std::map<const ScaledValue*, ExactValue> exact_;
};

}  // namespace wl
