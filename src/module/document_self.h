// The self argument of Document's methods: a Document whose constructor ran
// (module/constructed_arg.h).
#pragma once

#include "module/constructed_arg.h"
#include "module/py_kor_document.h"

template <>
struct BoundClassName<PyKorDocument> {
  static constexpr char text[] = "Document";
};

using DocumentSelf = ConstructedArg<PyKorDocument>;
