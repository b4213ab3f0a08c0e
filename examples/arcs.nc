%
(Arcs in the three planes: a circle in XY, half circles in XZ and YZ)
(Work origin: the lower left corner of the stock, Z0 on its top)
G21 G90 G54
T1
M3 S12000
G0 Z5
(G17: a full circle of radius 10 round X30 Y30, 0.5 mm deep)
G17
G0 X20 Y30
G1 Z-0.5 F200
G2 X20 Y30 I10 J0 F600
G0 Z5
(G18: a half circle of radius 5 in the XZ plane at Y60, from X20 to X30 down to Z-6)
G18
G0 X20 Y60
G1 Z-1 F200
G2 X30 Z-1 I5 K0 F400
G0 Z5
(G19: a half circle of radius 5 in the YZ plane at X60, from Y20 to Y30 down to Z-6)
G19
G0 X60 Y20
G1 Z-1 F200
G3 Y30 Z-1 J5 K0 F400
G0 Z5
G17
M5
G0 X0 Y0
M30
