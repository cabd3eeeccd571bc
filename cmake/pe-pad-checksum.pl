#!/usr/bin/perl
# Pads a PE file with zeros to a multiple of 8 bytes and writes its checksum
# into the optional header. An Authenticode signature is appended at an 8-byte
# boundary and removing it gives back exactly this file, so the unsigned exe
# and the signed one minus its signature hash the same.
# Usage: pe-pad-checksum.pl FILE
use strict;
use warnings;

my $path = shift or die "usage: $0 FILE\n";
open(my $fh, '+<:raw', $path) or die "$path: $!\n";
my $data = do { local $/; <$fh> };
$data .= "\0" x ((8 - length($data) % 8) % 8);

my $pe = unpack('V', substr($data, 0x3c, 4));
substr($data, $pe, 4) eq "PE\0\0" or die "$path: not a PE file\n";
# COFF header (20 bytes) after the signature, then the checksum at offset 64
# of the optional header, the same for PE32 and PE32+.
my $at = $pe + 4 + 20 + 64;
substr($data, $at, 4) = "\0\0\0\0";
my $sum = 0;
for my $word (unpack('v*', $data)) {
    $sum += $word;
    $sum = ($sum & 0xffff) + ($sum >> 16);
}
$sum = ($sum & 0xffff) + ($sum >> 16);
substr($data, $at, 4) = pack('V', $sum + length($data));

seek($fh, 0, 0) or die "$path: $!\n";
print {$fh} $data or die "$path: $!\n";
truncate($fh, length($data)) or die "$path: $!\n";
close($fh) or die "$path: $!\n";
