%
(Drilling: three plain holes with G81 and two deep holes pecked with G83)
(Work origin: the lower left corner of the plate, Z0 on its top)
G21 G90 G17 G54
T1
M3 S10000
G0 Z10
G98 G81 X20 Y20 Z-3 R2 F300
X40
X60
G80
G0 Z10
G98 G83 X30 Y40 Z-8 R2 Q2 F200
X50
G80
G0 Z10
M5
G0 X0 Y0
M30
