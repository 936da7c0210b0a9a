#!/usr/bin/python3
"""A Modbus RTU slave for trying the HEX view by hand: unit 1 with holding
registers 0-99 (register n holds 100 + n), served on a serial device at
9600 8N1 with python3-pymodbus.

    modbus_slave.py DEVICE
"""
import logging
import sys

from pymodbus.datastore import ModbusSequentialDataBlock, ModbusServerContext, ModbusSlaveContext
from pymodbus.framer.rtu_framer import ModbusRtuFramer
from pymodbus.server import StartSerialServer


def main():
    if len(sys.argv) != 2:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    logging.basicConfig(level=logging.WARNING)
    registers = ModbusSequentialDataBlock(0, [100 + n for n in range(101)])
    unit = ModbusSlaveContext(hr=registers, zero_mode=True)
    StartSerialServer(context=ModbusServerContext(slaves={1: unit}, single=False), framer=ModbusRtuFramer,
                      port=sys.argv[1], baudrate=9600, bytesize=8, parity="N", stopbits=1, timeout=0.1)
    return 0


if __name__ == "__main__":
    sys.exit(main())
