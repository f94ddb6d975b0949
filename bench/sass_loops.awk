# Every function of a `cuobjdump -sass` listing and its innermost loops, a line each:
#   function FUNCTION
#   loop FUNCTION FIRST_ADDRESS INSTRUCTIONS MULTIPLIES LOCAL_ACCESSES OPCODE=COUNT,...
# A loop runs from the target of a backward branch to that branch, both counted; an
# innermost one holds no other. MULTIPLIES are 32-bit halves of products (see weight);
# LOCAL_ACCESSES the local-memory loads and stores (spills) in the loop; the opcode
# list names the multiplies by opcode, sorted.

function hex(text,   i, value) {
  value = 0
  text = tolower(text)
  sub(/^0x/, "", text)
  for (i = 1; i <= length(text); ++i) value = value * 16 + index("0123456789abcdef", substr(text, i, 1)) - 1
  return value
}

# A 32-bit multiply gives one half of a product; IMAD.WIDE and IMUL.WIDE give both (and
# so do their uniform-datapath forms, UIMAD...). ptxas also issues moves, adds and shifts
# to the multiply-add pipe as IMAD.MOV, IMAD.IADD, IMAD.SHL and IMADs by 1 or by zero (RZ,
# as IMAD.X RD, RZ, RZ, RC, P0 adds a carry): none of them multiplies.
function weight(opcode, operands) {
  if (opcode ~ /^U?IMAD\.(MOV|IADD|SHL)/ || (opcode ~ /^U?IMAD/ && by_one_or_zero(operands))) return 0
  if (opcode ~ /^U?IM(AD|UL)\.WIDE/) return 2
  if (opcode ~ /^U?IM(AD|UL)/ || opcode ~ /^IDP/ || opcode ~ /^[DFH](MUL|FMA)/) return 1
  return 0
}

# Whether an IMAD's factors (its first two sources, after the destination and any carry
# predicate it sets) include 1 or zero.
function by_one_or_zero(operands,   fields, n, i, sources) {
  n = split(operands, fields, /[ \t]*,[ \t]*/)
  sources = 0
  for (i = 2; i <= n && sources < 2; ++i) {
    if (fields[i] ~ /^!?U?P[0-9T]$/) continue
    ++sources
    if (fields[i] ~ /^(U?RZ|0x1)$/) return 1
  }
  return 0
}

function opcode_list(counts,   names, n, i, j, name, list) {
  n = 0
  for (name in counts) names[++n] = name
  for (i = 2; i <= n; ++i) {
    name = names[i]
    for (j = i - 1; j >= 1 && names[j] > name; --j) names[j + 1] = names[j]
    names[j + 1] = name
  }
  list = ""
  for (i = 1; i <= n; ++i) list = list (i > 1 ? "," : "") names[i] "=" counts[names[i]]
  return list == "" ? "-" : list
}

function innermost(i,   j) {
  for (j = 1; j <= loops; ++j) {
    if (j != i && target[j] >= target[i] && branch[j] <= branch[i] && (target[j] != target[i] || branch[j] != branch[i])) {
      return 0
    }
  }
  return 1
}

function report_function(   i, k, count, multiplies, local, w, counts) {
  if (function_name != "") print "function", function_name
  for (i = 1; i <= loops; ++i) {
    if (!innermost(i)) continue
    count = 0
    multiplies = 0
    local = 0
    split("", counts)
    for (k = 1; k <= instructions; ++k) {
      if (address[k] < target[i] || address[k] > branch[i]) continue
      ++count
      w = weight(opcode[k], operands[k])
      if (w > 0) {
        multiplies += w
        ++counts[opcode[k]]
      }
      if (opcode[k] ~ /^(LDL|STL)/) ++local
    }
    print "loop", function_name, target[i], count, multiplies, local, opcode_list(counts)
  }
  loops = 0
  instructions = 0
}

/Function : / {
  report_function()
  function_name = $3
  next
}

# /*0370*/   @!P0 BRA 0xf0 ;   /* encoding */
/^[ \t]*\/\*[0-9a-f]+\*\/[ \t]+[^ \t].*;/ {
  line = $0
  sub(/^[ \t]*\/\*/, "", line)
  at = line
  sub(/\*\/.*/, "", at)
  text = line
  sub(/^[0-9a-f]+\*\/[ \t]+/, "", text)
  sub(/[ \t]*;.*$/, "", text)
  sub(/^@!?U?P[0-9T][ \t]+/, "", text)
  name = text
  sub(/[ \t].*/, "", name)
  ++instructions
  address[instructions] = hex(at)
  opcode[instructions] = name
  operands[instructions] = substr(text, length(name) + 1)
  if (name ~ /^BRA/ && text ~ /0x[0-9a-f]+$/) {
    to = text
    sub(/^.*0x/, "", to)
    if (hex(to) < address[instructions]) {
      ++loops
      target[loops] = hex(to)
      branch[loops] = address[instructions]
    }
  }
}

END { report_function() }
