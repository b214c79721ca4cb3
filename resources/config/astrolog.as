; Settings of Nimbrel's astrology engine. Each line holds command-line
; switches, applied before those of a run; ";" starts a comment.

-z 0          ; default time zone: hours west of UTC
-z0 0         ; default daylight-time offset
-zl 0W00 51N29 ; default location: Greenwich
-c Placidus   ; house system
-A 5          ; aspects in use: conjunction, opposition, square, trine, sextile
-YAo 1 11  7 7 7 7 6 3 3 3 3 2 2 ; orbs in degrees (the Sun and Moon add one)
