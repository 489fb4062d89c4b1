# Installation and packaging (filled in with the manual page, completion and
# example specs files).
