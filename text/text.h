// All text and markup utilities.
#pragma once
#include "text/api_codes.h"
#include "text/content_type.h"
#include "text/cookie.h"
#include "text/fields.h"
#include "text/file_sniff.h"
#include "text/hankaku.h"
#include "text/html_entities.h"
#include "text/html_to_text.h"
#include "text/http_date.h"
#include "text/http_util.h"
#include "text/urlencode.h"
