# Copies the style sheet FROM to TO with "font-display:swap" first in every @font-face rule, so
# that text shows in a fallback font while a web font loads (a font-display of the rule's own
# comes later in the rule and still wins).
file(READ ${FROM} css)
string(REGEX REPLACE "@font-face[ ]*{" "@font-face{font-display:swap;" css "${css}")
file(WRITE ${TO} "${css}")
