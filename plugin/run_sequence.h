// The selector handlers: Prepare classifies the document, Start is the whole
// run, Continue and Finish only withdraw the requests.
#pragma once
#include "plugin/filter_context.h"

void Prepare(CFilterContext* context);
void Start(CFilterContext* context);
void ContinueOrFinish(CFilterContext* context);
