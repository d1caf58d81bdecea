// SPDX-License-Identifier: LGPL-2.1-or-later
#pragma once

// Peripheral registers by address, as sketches poke them (REG_WRITE, WRITE_PERI_REG...).
// The stand-in keeps what is written and reads it back; no peripheral acts on it.

#include <cstdint>

#ifndef BIT
// The shift is done in unsigned long, so BIT(31) is not negative; a host with a 64-bit long keeps
// it 64 bits wide until the register macros cast it to uint32_t.
#define BIT(nr) (1UL << (nr))
#endif
// Use this for masks above bit 31, which BIT cannot hold where long is 32 bits.
#define BIT64(nr) (1ULL << (nr))

extern "C" {
// Every macro below ends in these two calls, with the address cast to uint32_t.
uint32_t velorin_reg_read(uint32_t address);
void velorin_reg_write(uint32_t address, uint32_t value);
}

#define REG_READ(reg) velorin_reg_read((uint32_t)(reg))
#define REG_WRITE(reg, val) velorin_reg_write((uint32_t)(reg), (uint32_t)(val))
// This reads, modifies and writes back, so the reg argument is evaluated twice, and a side effect
// in it runs twice.
#define REG_SET_BIT(reg, bit) REG_WRITE((reg), REG_READ(reg) | (uint32_t)(bit))
#define REG_CLR_BIT(reg, bit) REG_WRITE((reg), REG_READ(reg) & ~(uint32_t)(bit))
#define REG_GET_BIT(reg, bit) (REG_READ(reg) & (uint32_t)(bit))
// Only the bits in mask change. Example: the register holds 0xF0, bits 0x5, mask 0x3: (0xF0 &
// ~0x3) | (0x5 & 0x3) = 0xF1.
#define REG_SET_BITS(reg, bits, mask) REG_WRITE((reg), (REG_READ(reg) & ~(uint32_t)(mask)) | ((uint32_t)(bits) & (uint32_t)(mask)))
// Needs two macros per field, NAME_S (the shift) and NAME_V (the unshifted mask), pasted on by ##.
#define REG_GET_FIELD(reg, field) ((REG_READ(reg) >> (field##_S)) & (field##_V))
#define REG_SET_FIELD(reg, field, val) \
    REG_WRITE((reg), (REG_READ(reg) & ~((field##_V) << (field##_S))) | (((uint32_t)(val) & (field##_V)) << (field##_S)))
#define READ_PERI_REG(addr) REG_READ(addr)
#define WRITE_PERI_REG(addr, val) REG_WRITE((addr), (val))
#define SET_PERI_REG_MASK(reg, mask) REG_SET_BIT((reg), (mask))
#define CLEAR_PERI_REG_MASK(reg, mask) REG_CLR_BIT((reg), (mask))
#define GET_PERI_REG_MASK(reg, mask) REG_GET_BIT((reg), (mask))
// The value is masked to bit_map before shifting. Example: bit_map 0x7, shift 4, value 9 writes
// 001 into bits 4..6, so the 8 is lost.
#define SET_PERI_REG_BITS(reg, bit_map, value, shift) \
    REG_WRITE((reg), (REG_READ(reg) & ~((uint32_t)(bit_map) << (shift))) | (((uint32_t)(value) & (uint32_t)(bit_map)) << (shift)))
#define GET_PERI_REG_BITS2(reg, mask, shift) ((REG_READ(reg) >> (shift)) & (mask))

#define DR_REG_DPORT_BASE 0x3ff00000
#define DR_REG_UART_BASE 0x3ff40000
#define DR_REG_GPIO_BASE 0x3ff44000
#define DR_REG_RTCCNTL_BASE 0x3ff48000
#define DR_REG_RTCIO_BASE 0x3ff48400
#define DR_REG_SENS_BASE 0x3ff48800
#define DR_REG_IO_MUX_BASE 0x3ff49000
#define DR_REG_UART1_BASE 0x3ff50000
#define DR_REG_I2C_EXT_BASE 0x3ff53000
#define DR_REG_LEDC_BASE 0x3ff59000
#define DR_REG_EFUSE_BASE 0x3ff5a000
#define DR_REG_TIMERGROUP0_BASE 0x3ff5f000
#define DR_REG_TIMERGROUP1_BASE 0x3ff60000
#define DR_REG_UART2_BASE 0x3ff6e000

// UART_CLK_FREQ follows APB_CLK_FREQ, so baud-rate divisors work out from 80 MHz.
#define APB_CLK_FREQ (80 * 1000000)
#define REF_CLK_FREQ (1000000)
#define UART_CLK_FREQ APB_CLK_FREQ
#define TICKS_PER_US_ROM 40
