#pragma once
// Console variables: one class per value type over a module variable (or a getter/setter
// pair), their console assignment, text forms, number parsers and user-created variables.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>

#include "qz/cmdcon/registry.h"

namespace qz {

// Values of "console_dump".
enum class ConDump : int32_t { None = 0, Stdout = 1, Stderr = 2 };

class ConVarBase : public ConCommand {
public:
  uint32_t attrs = 0;
  // false cancels an assignment; both get the argument text ("toggle" for a toggle).
  std::function<bool(ConVarBase &, std::string_view)> beforeChange;
  std::function<void(ConVarBase &, std::string_view)> afterChange;

  ConVarBase(std::string_view name, std::string_view help) : ConCommand(name, help) {}

  bool isHex() const { return (attrs & ConVarAttr::Hex) != 0; }
  bool isUserVar() const { return (attrs & ConVarAttr::User) != 0; }
  bool isReadOnly() const { return (attrs & ConVarAttr::ReadOnly) != 0; }
  void setReadOnly(bool on);
  // The registration's attribute list: every bit but User.
  void setAttrs(uint32_t a) { attrs = a & ~static_cast<uint32_t>(ConVarAttr::User); }

  // name, blank, value text, newline.
  virtual void printValue() = 0;
  virtual bool isString() const = 0;
  // The value as text; for numbers and bytes valid until the next call.
  virtual std::string_view strVal() = 0;
  virtual int64_t intVal() = 0;
  virtual double doubleVal() = 0;
  // Programmatic setters: no hooks, no clamping, read-only ignored.
  virtual void setIntValue(int64_t v, bool isSigned) = 0;
  virtual void setDoubleValue(double v) = 0;
  virtual void setStrValue(std::string_view s) = 0;
  virtual void setStrValueCopy(std::string_view s) = 0;
};

template <typename T>
concept ConVarType = std::is_same_v<T, bool> || std::is_same_v<T, uint32_t> || std::is_same_v<T, int32_t> ||
                     std::is_same_v<T, float> || std::is_same_v<T, double> || std::is_same_v<T, std::string> ||
                     std::is_same_v<T, char> || std::is_same_v<T, ConDump>;

template <typename T>
concept ConRangeType = std::is_same_v<T, uint32_t> || std::is_same_v<T, int32_t> || std::is_same_v<T, ConDump>;

// A variable of type T. bool and ConDump values are loaded and stored atomically (relaxed),
// so another thread may read the module variable with std::atomic_ref.
template <ConVarType T>
class ConVar final : public ConVarBase {
public:
  std::function<T(ConVar &)> getter;
  std::function<void(ConVar &, T)> setter;
  std::function<void(ConVar &, T oldv, T newv)> onChanged;

  ConVar(T *var, std::string_view name, std::string_view help);
  ConVar(T *var, T minv, T maxv, std::string_view name, std::string_view help);
  // A variable that owns its value cell (user variables).
  ConVar(std::unique_ptr<T> cell, std::string_view name, std::string_view help);
  ~ConVar() override;

  T get();
  void set(T v);
  T minValue() const { return min_; }
  T maxValue() const { return max_; }

  void exec(std::string_view args) override;
  void printValue() override;
  bool isString() const override;
  std::string_view strVal() override;
  int64_t intVal() override;
  double doubleVal() override;
  void setIntValue(int64_t v, bool isSigned) override;
  void setDoubleValue(double v) override;
  void setStrValue(std::string_view s) override;
  void setStrValueCopy(std::string_view s) override;

private:
  T *var_;
  std::unique_ptr<T> owned_;
  T min_{};
  T max_{};
  char text_[256] = {};
};

extern template class ConVar<bool>;
extern template class ConVar<uint32_t>;
extern template class ConVar<int32_t>;
extern template class ConVar<float>;
extern template class ConVar<double>;
extern template class ConVar<std::string>;
extern template class ConVar<char>;
extern template class ConVar<ConDump>;

namespace detail {
// Installs the completer of the type and stores the variable under its name (taking
// ownership).
void regVarFinish(ConVarBase *v);
template <typename... A> uint32_t attrBits(A... a) {
  static_assert(((std::is_integral_v<A> || std::is_enum_v<A>) && ...), "attributes are ConVarAttr bits");
  return (0u | ... | static_cast<uint32_t>(a));
}
}  // namespace detail

// Registers `var` as console variable `name` (empty: nothing registered, null returned).
template <ConVarType T, typename... A>
ConVar<T> *conRegVar(T &var, std::string_view name, std::string_view help, A... attrs) {
  if (name.empty()) return nullptr;
  auto *v = new ConVar<T>(&var, name, help);
  v->setAttrs(detail::attrBits(attrs...));
  detail::regVarFinish(v);
  return v;
}
// The range form for the numeric types: assignments from the console clamp to [minv, maxv].
template <ConRangeType T, typename... A>
ConVar<T> *conRegVar(T &var, std::type_identity_t<T> minv, std::type_identity_t<T> maxv, std::string_view name,
                     std::string_view help, A... attrs) {
  if (name.empty()) return nullptr;
  auto *v = new ConVar<T>(&var, minv, maxv, name, help);
  v->setAttrs(detail::attrBits(attrs...));
  detail::regVarFinish(v);
  return v;
}
// Forms used through QZ_CON_VAR: an empty name takes the variable's identifier.
template <ConVarType T, typename... A>
ConVar<T> *conRegVar(ConIdent id, T &var, std::string_view name, std::string_view help, A... attrs) {
  return conRegVar(var, name.empty() ? id.name() : name, help, attrs...);
}
template <ConRangeType T, typename... A>
ConVar<T> *conRegVar(ConIdent id, T &var, std::type_identity_t<T> minv, std::type_identity_t<T> maxv,
                     std::string_view name, std::string_view help, A... attrs) {
  return conRegVar(var, minv, maxv, name.empty() ? id.name() : name, help, attrs...);
}

// A 32-bit unsigned setting with only a getter and a setter (both required).
ConVar<uint32_t> *conRegVarGetSetBits(std::string_view name, std::string_view help,
                                      std::function<uint32_t(ConVar<uint32_t> &)> getter,
                                      std::function<void(ConVar<uint32_t> &, uint32_t)> setter, uint32_t attrs);
template <typename... A>
ConVar<uint32_t> *conRegVarGetSet(std::string_view name, std::string_view help,
                                  std::function<uint32_t(ConVar<uint32_t> &)> getter,
                                  std::function<void(ConVar<uint32_t> &, uint32_t)> setter, A... attrs) {
  return conRegVarGetSetBits(name, help, std::move(getter), std::move(setter), detail::attrBits(attrs...));
}

// ---- number parsers: read from the front of `text`, leave the rest.
uint32_t parseUint(std::string_view &text);
int32_t parseInt(std::string_view &text);
uint64_t parseUlong(std::string_view &text);
int64_t parseLong(std::string_view &text);

// ---- console parsers of the variable types.
float parseFloatArg(std::string_view &args);
double parseDoubleArg(std::string_view &args);
std::string parseStringArgCopy(std::string_view &args);
char parseCharArg(std::string_view &args);
ConDump parseConDumpArg(std::string_view &args);

// Conversions of floating-point values to integers without undefined behaviour: NaN gives
// 0, values beyond the range saturate; values from 2^63 up are taken as unsigned.
int64_t conDoubleToInt64(double v);
uint32_t conDoubleToUint32Low(double v);

// Completers installed by the registration.
void toggleArgCompleter(ConCommand &cmd);
void conDumpArgCompleter(ConCommand &cmd);

}  // namespace qz
