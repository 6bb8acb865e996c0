// A set of Brands, for what a family does under some of them only.
#pragma once

#include "host/brand.h"

#include <initializer_list>

namespace tmpl {

class BrandSet {
  public:
    constexpr BrandSet(std::initializer_list<BrandCode> brands) {
        for (BrandCode b : brands)
            bits_ |= 1u << b;
    }
    static constexpr BrandSet All() { return BrandSet(0x7Fu); }
    constexpr bool Has(BrandCode brand) const { return (bits_ >> brand) & 1u; }

  private:
    constexpr explicit BrandSet(unsigned bits) : bits_(bits) {}
    unsigned bits_ = 0;
};

} // namespace tmpl
