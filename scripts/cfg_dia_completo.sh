# Sourced by scripts/demo.sh and tests/linux/systemd_real.sh.
# cfg_dia_completo LOCAL_PORT HOST_PORT: prints the ZEVKOR.cfg both run the
# agent on: one connection on loopback (listener on LOCAL_PORT, host on
# HOST_PORT), role MCAS, a window covering the whole day, short timers.
cfg_dia_completo() {
  cat <<CFG
[ZEVKOR]
DEBUG=50
STARTTIME=00:00:00
ENDTIME=23:59:59
CONEXIONES=1
ROL=MCAS
IPSOURCE_1=127.0.0.1
PORTSOURCE_1=$1
IP_ZEV_1=127.0.0.1
PORTTARGET_1=$2
TMAX=200
MMAX=50000
TRECONEXION=1
CFG
}
